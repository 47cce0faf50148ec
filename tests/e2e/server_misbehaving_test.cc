// A directory server that is broken or hostile: the fake server misbehaves one way per row, and
// each run must end as the row says, within its time and memory. These cases run in the server
// pass of the suite.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "e2e/engine_fixture.h"
#include "support/fake_ldap_server.h"
#include "support/run_larkspur.h"

namespace larkspur::testing {
namespace {

// A name whose entry key has the same std::hash as that of cn=Bob,ou=Sales,o=Acme: a walk that
// remembered what it gave by such a hash would skip one of the two.
constexpr const char* kCrafted = "cn=9EDBV7FO5IS@XL)43@";

// One run and what it cost.
struct MeasuredRun {
  RunResult result;
  double seconds = 0;
  long peakKiB = 0;  // the run's largest resident size
};

// Runs larkspur with args on url in a folder of its own, sending SIGTERM after signalAfter
// seconds when that is not 0, and killing it after a minute and a half.
MeasuredRun RunMeasured(const std::vector<std::string>& args,
                        std::map<std::string, std::string> env, int signalAfter = 0) {
  ScratchDir dir;
  const auto start = std::chrono::steady_clock::now();
  const StartedRun run = StartLarkspur(args, dir.path(), env, dir.File("stderr"));
  close(run.in);
  close(run.err);
  MeasuredRun measured;
  bool signalled = false;
  int status = 0;
  rusage usage{};
  // The end of the process, not of its output, ends the wait: the runs of other rows, started
  // meanwhile, hold copies of this one's pipe.
  bool drained = false;  // every writer of the pipe has closed it
  for (bool ended = false; !ended;) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (signalAfter > 0 && !signalled && seconds >= signalAfter) {
      kill(run.pid, SIGTERM);
      signalled = true;
    }
    if (seconds > 90) kill(run.pid, SIGKILL);
    ended = wait4(run.pid, &status, WNOHANG, &usage) == run.pid;
    pollfd p{run.out, POLLIN, 0};
    while (!drained && poll(&p, 1, ended ? 0 : 50) > 0) {
      char buffer[65536];
      const ssize_t n = read(run.out, buffer, sizeof buffer);
      drained = n <= 0;
      if (!drained) measured.result.out.append(buffer, static_cast<std::size_t>(n));
    }
    if (drained && !ended) usleep(50000);
  }
  close(run.out);
  measured.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  measured.peakKiB = usage.ru_maxrss;
  measured.result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  measured.result.err = dir.Read("stderr");
  return measured;
}

struct Row {
  const char* what;
  FakeLdapMode mode;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;  // beside LARKSPUR_DIRECTORY
  bool tls;                                // ldaps://
  int signalAfter;                         // SIGTERM after these seconds (0: none)
  int exitCode;
  const char* errHas;     // a piece of standard error
  const char* outHas;     // a piece of standard output ("" for none)
  const char* outLacks;   // a text standard output must not hold ("" for none)
  double mostSeconds;
  long mostMiB;
};

const std::vector<std::string> kList = {"-v", "-s", "-c", "-n", "*.Sales.Acme"};
const std::vector<std::string> kRemoveAdmin = {"-Z", "-s", "-c", "-n", "*.Sales.Acme",
                                               "-t", "Admin.Acme", "-o"};

class MisbehavingServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!RunsOnServer()) GTEST_SKIP() << "runs in the server pass of the suite";
  }
};

// The address sanitizer's shadow memory and quarantine make every run several times larger.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kMemoryScale = 4;
#else
constexpr long kMemoryScale = 1;
#endif

TEST_F(MisbehavingServer, EachMisbehaviourEndsTheRunAsItShouldWithinItsTimeAndMemory) {
  const std::vector<Row> rows = {
      {"a paging cookie that repeats", FakeLdapMode::RepeatedCookie, kList, {}, false, 0, 1,
       "a paging cookie repeats", "", "", 20, 200},
      {"pages that bring nothing new, each with a new cookie", FakeLdapMode::FreshCookies, kList,
       {}, false, 0, 1, "bring nothing new", "", "", 20, 200},
      {"a page of 200,000 entries", FakeLdapMode::OversizedPage, kList, {}, false, 0, 1,
       "brings more than 500 entries", "", "", 30, 200},
      {"entries outside the search's base", FakeLdapMode::OutsideBase, kRemoveAdmin, {}, false,
       0, 0, "left out cn=Secret,o=Other: outside the search below ou=Sales,o=Acme",
       "from [Bob]", "Secret", 20, 200},
      {"an answer cut 8 bytes into an entry", FakeLdapMode::CutMessage, kList, {}, false, 0, 1,
       "no answer to a search below \"ou=Sales,o=Acme\" within 30 s", "", "", 60, 200},
      {"a message header that claims 2 GiB", FakeLdapMode::HugeHeader, kList, {}, false, 0, 1,
       "larger than the client reads", "", "", 20, 200},
      {"a TLS handshake that stalls", FakeLdapMode::SilentTls, kList, {}, true, 0, 1,
       "the TLS handshake took longer than 10 s", "", "", 40, 200},
      {"StartTLS accepted, then silence", FakeLdapMode::SilentStartTls, kList,
       {{"LARKSPUR_STARTTLS", "1"}}, false, 0, 1, "StartTLS took longer than 10 s", "", "", 40,
       200},
      {"a modification whose answer never comes", FakeLdapMode::SilentModify, kRemoveAdmin, {},
       false, 0, 1,
       "no answer to a modification of \"cn=Bob,ou=Sales,o=Acme\" within 30 s",
       "Can not remove [Admin.] as trustee of [[Entry Rights]] from [Bob]", "",
       60, 200},
      {"a stop signal while the server is silent", FakeLdapMode::CutMessage, kList, {}, false, 2,
       128 + SIGTERM, "", "", "", 15, 200},
      {"one ACL value of three fields", FakeLdapMode::BadAclValue, kList, {}, false, 0, 1,
       "cn=Three,ou=Sales,o=Acme: left out the ACL value \"2#entry#cn=Bob,ou=Sales,o=Acme\"",
       "Jane", "", 20, 200},
      {"a name that is not UTF-8", FakeLdapMode::InvalidUtf8, kList, {}, false, 0, 0,
       "left out cn=Caf", "Jane", "Caf", 20, 200},
      {"a schema without the auxiliary class", FakeLdapMode::NoAclClass, kList, {}, false, 0, 1,
       "no object class larkspurAclHolder", "", "Jane", 20, 200},
      {"a server with neither the assertion nor the pre-read control", FakeLdapMode::Plain,
       kList, {}, false, 0, 0, "changes others make at the same moment are not guarded", "Jane",
       "", 20, 200},
      {"an identity that may not write ACL values", FakeLdapMode::NoWriteAccess, kRemoveAdmin,
       {}, false, 0, 1, "the anonymous identity may not write ACL", "",
       "", 20, 200},
      {"a refusal the client has no code for", FakeLdapMode::ClassViolation, kRemoveAdmin, {},
       false, 0, 1,
       "the server refused the modification: Object class violation (attribute \"ACL\" not "
       "allowed)",
       "", "", 20, 200},
  };
  std::vector<std::future<std::string>> outcomes;
  for (const Row& row : rows) {
    outcomes.push_back(std::async(std::launch::async, [&row] {
      FakeLdapServer server(row.mode);
      std::string error;
      if (!server.Start(&error)) return error;
      std::map<std::string, std::string> env = row.env;
      env["LARKSPUR_DIRECTORY"] = server.Url(row.tls);
      const MeasuredRun run = RunMeasured(row.args, env, row.signalAfter);
      std::string faults;
      if (run.result.exitCode != row.exitCode) {
        faults += "exit code " + std::to_string(run.result.exitCode) + "; ";
      }
      if (run.result.err.find(row.errHas) == std::string::npos) faults += "standard error; ";
      if (run.result.out.find(row.outHas) == std::string::npos) faults += "output lacks; ";
      if (*row.outLacks != '\0' && run.result.out.find(row.outLacks) != std::string::npos) {
        faults += "output holds " + std::string(row.outLacks) + "; ";
      }
      if (run.seconds > row.mostSeconds) faults += "took " + std::to_string(run.seconds) + " s; ";
      if (run.peakKiB > row.mostMiB * 1024 * kMemoryScale) faults += "used " + std::to_string(run.peakKiB) + " KiB; ";
      for (const std::string& dn : server.Modified()) {
        if (dn.find("Secret") != std::string::npos) faults += "modified " + dn + "; ";
      }
      if (faults.empty()) return std::string();
      return faults + "\nout:\n" + run.result.out.substr(0, 3000) + "\nerr:\n" + run.result.err;
    }));
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ("", outcomes[i].get()) << rows[i].what;
  }
}

TEST_F(MisbehavingServer, AnEntryWhoseNameWasCraftedAgainstTheWalksKeyIsListedAndChanged) {
  FakeLdapServer server(FakeLdapMode::Collision, kCrafted);
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  const MeasuredRun list = RunMeasured(kList, {{"LARKSPUR_DIRECTORY", server.Url()}});
  EXPECT_EQ(0, list.result.exitCode) << list.result.err;
  EXPECT_NE(std::string::npos, list.result.out.find("Bob.Sales.Acme")) << list.result.out;
  EXPECT_NE(std::string::npos, list.result.out.find("9EDBV7FO5IS@XL)43@.Sales.Acme"))
      << list.result.out;
  const MeasuredRun removal = RunMeasured(kRemoveAdmin, {{"LARKSPUR_DIRECTORY", server.Url()}});
  EXPECT_EQ(0, removal.result.exitCode) << removal.result.err;
  const std::vector<std::string> modified = server.Modified();
  EXPECT_NE(modified.end(), std::find(modified.begin(), modified.end(), "cn=Bob,ou=Sales,o=Acme"));
  EXPECT_NE(modified.end(), std::find(modified.begin(), modified.end(),
                                      std::string(kCrafted) + ",ou=Sales,o=Acme"))
      << removal.result.out;
}

}  // namespace
}  // namespace larkspur::testing
