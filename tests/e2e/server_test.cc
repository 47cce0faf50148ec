// What only a directory server has: binds, a server that is down or dies in the middle, a
// read-only replica, runs at once, others changing the tree during the walk, and replication.
// These cases run in the server passes of the suite (slapd, 389), each on servers of its own.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/engine_fixture.h"
#include "e2e/engine_process.h"
#include "engine/modify_window.h"
#include "support/fake_ldap_server.h"
#include "support/shared_server.h"

namespace larkspur::testing {
namespace {

// Holds no leading newline; the comparison that uses it adds one.
constexpr const char* kFailedInit = "Can not initialize NetWare API.\nMake sure VLM/NETX is loaded.\n";

// A tree of Admin and count users right below Acme.
std::string UsersTree(int count) {
  // The organization comes first because a directory server refuses an entry whose parent does not
  // exist yet. With a count of 0 just Acme and Admin are left.
  std::string ldif = Entry("o=Acme", "organization") + Entry("cn=Admin,o=Acme", "inetOrgPerson");
  for (int i = 0; i < count; ++i) ldif += Entry("cn=" + UserName(i) + ",o=Acme", "inetOrgPerson");
  return ldif;
}

// The objects that the text names in its "successfully granted" lines of the grant.
std::multiset<std::string> GrantedObjects(const std::string& text) {
  // A multiset keeps repeats, so an object reported twice counts as 2 and can't hide behind a
  // single name.
  return GrantedObjectsOf(text, "Telephone Number");
}

// With -c the run does not stop at page prompts, and -f makes it write LARKSPUR.RPT, which one
// test compares with the screen. The pattern U*.Acme takes in the users but not Admin. The
// underscore in Telephone_Number stands for the space in the name that the server and the output
// show.
const std::vector<std::string> kGrant = {"-c", "-f", "-n", "U*.Acme", "-t", "Admin.Acme",
                                         "-a", "Telephone_Number", "-r", "RC"};
// The stored form of kGrant: rights, scope, trustee, attribute, parted by #. R alone is stored as
// 2 elsewhere in these tests, so RC as 3 is 2 for R plus 1 for C. A change to the rights, trustee
// or attribute in kGrant must be made here as well, or GrantsByUser counts nothing.
const std::string kGranted = "3#subtree#cn=Admin,o=Acme#Telephone Number";

// How many of each user's ACL values are the grant's, as one ldapsearch of the tree reads them.
std::map<std::string, int> GrantsByUser(const PrivateServer& server) {
  std::map<std::string, int> grants;
  const std::string entries = server.Entries("o=Acme");
  std::string user;
  for (std::size_t at = 0; at < entries.size();) {
    std::size_t end = entries.find('\n', at);
    if (end == std::string::npos) end = entries.size();
    const std::string line = entries.substr(at, end - at);
    at = end + 1;
    if (line.rfind("dn: cn=U", 0) == 0) user = line.substr(7, line.find(',') - 7);
    if (line.rfind("dn: ", 0) == 0 && line.rfind("dn: cn=U", 0) != 0) user.clear();
    if (!user.empty() && line == "ACL: " + kGranted) ++grants[user];
  }
  return grants;
}

// The LDIF's entries, each with its lines sorted: the same entries whatever the order of
// their attributes.
std::vector<std::string> SortedLines(const std::string& ldif) {
  std::vector<std::string> entries;
  std::size_t at = 0;
  while (at < ldif.size()) {
    std::size_t end = ldif.find("\n\n", at);
    if (end == std::string::npos) end = ldif.size();
    std::vector<std::string> lines;
    for (std::size_t line = at; line < end;) {
      std::size_t stop = ldif.find('\n', line);
      if (stop == std::string::npos || stop > end) stop = end;
      lines.push_back(ldif.substr(line, stop - line));
      line = stop + 1;
    }
    std::sort(lines.begin(), lines.end());
    std::string entry;
    for (const std::string& line : lines) entry += line + "\n";
    entries.push_back(entry);
    at = end + 2;
  }
  return entries;
}

// Waits up to a minute for a condition that another server brings about.
template <typename Condition>
bool Eventually(Condition&& condition) {
  // The steady clock is used because a change of the system time must not shorten or lengthen the
  // wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The condition is tried before the deadline is looked at, so it runs at least once, and a long
  // last try can take the wait past the minute.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

class Server : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!RunsOnServer()) GTEST_SKIP() << "runs in the server pass of the suite";
  }
  // Starts a server of the test's own holding ldif; fails the test when it cannot.
  void StartServer(PrivateServer* server, const std::string& ldif, ServerOptions options = {}) {
    std::string error;
    ASSERT_TRUE(server->Start(options, &error)) << error;
    if (!ldif.empty()) {
      ASSERT_TRUE(server->Load(ldif, &error)) << error;
    }
  }
  // Servers that replicate each other are set up by the private slapd only (scripts/ds389.sh
  // makes read-only consumers alone).
  static bool ReplicatesBothWays() { return TestServerKind() == ServerKind::Slapd; }
  std::map<std::string, std::string> Env(const std::string& url) const {
    return {{"LARKSPUR_DIRECTORY", url}};
  }
  ScratchDir dir;
};

TEST_F(Server, AClientThatCannotStartSaysWhyInOneLineAndChangesNothing) {
  std::string error;
  PrivateServer* server = SharedServer(&error);
  ASSERT_NE(nullptr, server) << error;
  ASSERT_TRUE(server->Wipe(&error) && server->Load(UsersTree(3), &error)) << error;
  const std::string before = server->Entries("o=Acme");
  const std::string password = [&] {
    FILE* f = std::fopen(server->PasswordFile().c_str(), "r");
    char line[256] = "";
    if (f != nullptr) {
      if (std::fgets(line, sizeof line, f) == nullptr) line[0] = '\0';
      std::fclose(f);
    }
    return std::string(line);
  }();
  ASSERT_FALSE(password.empty());
  dir.Write("wrong", "not the password\n");
  chmod(dir.File("wrong").c_str(), 0600);
  dir.Write("open", password + "\n");
  chmod(dir.File("open").c_str(), 0644);
  ASSERT_EQ(0, mkfifo(dir.File("fifo").c_str(), 0600));
  PrivateServer down;
  StartServer(&down, "");
  const std::string downUrl = down.LdapUrl();
  ASSERT_TRUE(down.Stop(&error)) << error;

  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    const char* cause;  // a piece of the one line on standard error
  };
  const std::vector<Case> kCases = {
      {"wrong password",
       {{"LARKSPUR_DIRECTORY", server->LdapUrl()},
        {"LARKSPUR_BIND_DN", server->BindDn()},
        {"LARKSPUR_BIND_PASSWORD_FILE", dir.File("wrong")}},
       "refused"},
      {"password file others may read",
       {{"LARKSPUR_DIRECTORY", server->LdapUrl()},
        {"LARKSPUR_BIND_DN", server->BindDn()},
        {"LARKSPUR_BIND_PASSWORD_FILE", dir.File("open")}},
       "by others than its owner"},
      {"password file that is a FIFO",
       {{"LARKSPUR_DIRECTORY", server->LdapUrl()},
        {"LARKSPUR_BIND_DN", server->BindDn()},
        {"LARKSPUR_BIND_PASSWORD_FILE", dir.File("fifo")}},
       "is not a regular file"},
      {"bind DN without a password file",
       {{"LARKSPUR_DIRECTORY", server->LdapUrl()}, {"LARKSPUR_BIND_DN", server->BindDn()}},
       "LARKSPUR_BIND_PASSWORD_FILE"},
      {"server down", {{"LARKSPUR_DIRECTORY", downUrl}}, "the server is unreachable"},
      {"a socket path written as it is",
       {{"LARKSPUR_DIRECTORY", "ldapi:///run/slapd/ldapi"}},
       "ldapi://%2Frun%2Fslapd%2Fldapi"},
      {"TLS from the start on a server that speaks none",
       {{"LARKSPUR_DIRECTORY", "ldaps://127.0.0.1:" + std::to_string(server->Port())}},
       "TLS failed"},
      {"more than a server in the URL",
       {{"LARKSPUR_DIRECTORY", server->LdapUrl() + "/o=Acme??sub"}}, "more than"},
      {"malformed URL", {{"LARKSPUR_DIRECTORY", "ldap://[::1"}}, "URL"},
      {"no ACL attribute in the schema",
       {{"LARKSPUR_DIRECTORY", server->LdapiUrl()}, {"LARKSPUR_ACL_ATTRIBUTE", "shoeSize"}},
       "no attribute shoeSize"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const RunResult result =
        RunLarkspur({"-s", "-c", "-n", "U*.Acme", "-t", "Admin.Acme", "-a", "Telephone_Number",
                     "-r", "RC"},
                    "", dir.path(), c.env);
    EXPECT_EQ(1, result.exitCode);
    EXPECT_EQ(std::string("\n") + kFailedInit, result.out);
    EXPECT_EQ(1u, CountOf(result.err, "\n")) << result.err;
    EXPECT_NE(std::string::npos, result.err.find(c.cause)) << result.err;
    EXPECT_NE(std::string::npos, result.err.find(c.env.at("LARKSPUR_DIRECTORY").substr(0, 8)))
        << result.err;
    EXPECT_EQ(std::string::npos, result.out.find(password));
    EXPECT_EQ(std::string::npos, result.err.find(password));
  }
  EXPECT_EQ(before, server->Entries("o=Acme"));
}

TEST_F(Server, AnLdaprcPlantedInAWorldWritableCurrentFolderChangesNothing) {
  std::string error;
  PrivateServer* server = SharedServer(&error);
  ASSERT_NE(nullptr, server) << error;
  ASSERT_TRUE(server->Wipe(&error) && server->Load(UsersTree(2), &error)) << error;
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0777));
  // Read, it would turn certificate checks off and make every connection fail (no such local
  // address), which shows here.
  dir.Write("ldaprc", "TLS_REQCERT never\nSOCKET_BIND_ADDRESSES 192.0.2.7\n");
  // Bound as the manager: the private 389 server lets no other identity read.
  const RunResult result =
      RunLarkspur({"-v", "-s", "-c", "-n", "*.Acme"}, "", dir.path(),
                  {{"LARKSPUR_DIRECTORY", server->LdapUrl()},
                   {"LARKSPUR_BIND_DN", server->BindDn()},
                   {"LARKSPUR_BIND_PASSWORD_FILE", server->PasswordFile()}});
  EXPECT_EQ(0, result.exitCode) << result.out << result.err;
  EXPECT_NE(std::string::npos, result.out.find("User: Admin.Acme")) << result.out;
  EXPECT_EQ("", result.err);
}

// The names of the files in folder whose name starts with "core".
std::vector<std::string> CoreFiles(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.c_str());
  while (dirent* e = d == nullptr ? nullptr : readdir(d)) {
    if (std::string(e->d_name).rfind("core", 0) == 0) names.push_back(folder + "/" + e->d_name);
  }
  if (d != nullptr) closedir(d);
  return names;
}

// Ends a run that waits at a page prompt with SIGSEGV, cores allowed, and returns the core
// files it left in its folder.
std::vector<std::string> DumpRun(SpawnedRun* run, const std::string& folder) {
  run->Signal(SIGSEGV);
  run->Finish();
  return CoreFiles(folder);
}

TEST_F(Server, ACoreImageOfARunThatBoundWithAPasswordHoldsNoPassword) {
  // The kernel writes cores into the run's folder only with a plain core_pattern.
  const std::string pattern = [] {
    std::ifstream in("/proc/sys/kernel/core_pattern");
    std::string line;
    std::getline(in, line);
    return line;
  }();
  if (pattern.empty() || pattern[0] == '|' || pattern.find('/') != std::string::npos) {
    GTEST_SKIP() << "cores go elsewhere on this machine: " << pattern;
  }
  rlimit before{};
  getrlimit(RLIMIT_CORE, &before);
  const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
  if (setrlimit(RLIMIT_CORE, &unlimited) != 0) GTEST_SKIP() << "cores may not be written";
  const std::vector<std::string> paged = {"-v", "-s", "-n", "*.Sales.Acme"};
  {
    // Without a password the run leaves a core: the machine does write them.
    FakeLdapServer server(FakeLdapMode::DropAfterSearch);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    ScratchDir folder;
    SpawnedRun run(folder.path(), Env(server.Url()), paged);
    ASSERT_TRUE(run.WaitFor("Press any key")) << run.Out();
    if (DumpRun(&run, folder.path()).empty()) {
      setrlimit(RLIMIT_CORE, &before);
      GTEST_SKIP() << "this machine writes no core of a run";
    }
  }
  // The fake server closes the connection after the walk's search, so the run binds again.
  FakeLdapServer server(FakeLdapMode::DropAfterSearch);
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  ScratchDir folder;
  const std::string password = "Zebra-" + std::to_string(getpid()) + "-Secret";
  folder.Write("password", password + "\n");
  chmod(folder.File("password").c_str(), 0600);
  std::map<std::string, std::string> env = Env(server.Url());
  env["LARKSPUR_BIND_DN"] = "cn=Admin,o=Acme";
  env["LARKSPUR_BIND_PASSWORD_FILE"] = folder.File("password");
  SpawnedRun run(folder.path(), env, paged);
  ASSERT_TRUE(run.WaitFor("Press any key")) << run.Out();
  EXPECT_TRUE(Eventually([&] { return server.Binds() >= 2; }));
  const std::vector<std::string> cores = DumpRun(&run, folder.path());
  setrlimit(RLIMIT_CORE, &before);
  // A run that binds with a password is made undumpable: no image at all, and none with it.
  EXPECT_EQ(std::vector<std::string>{}, cores);
  for (const std::string& core : cores) {
    std::ifstream in(core, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::string::npos, image.find(password)) << core;
  }
}

TEST_F(Server, AServerThatDiesInTheMiddleOfAGrantLosesNoReportedGrantAndAddsNoOther) {
  constexpr int kUsers = 3000;
  PrivateServer server;
  StartServer(&server, UsersTree(kUsers));
  SpawnedRun run(dir.path(), Env(server.LdapiUrl()), kGrant);
  ASSERT_TRUE(run.WaitFor("successfully granted", 300)) << run.Out().substr(0, 2000);
  std::string error;
  ASSERT_TRUE(server.Kill(&error)) << error;
  const RunResult result = run.Finish();
  EXPECT_EQ(1, result.exitCode) << result.out.substr(result.out.size() > 2000 ? result.out.size() - 2000 : 0);
  ASSERT_TRUE(server.Restart(&error)) << error;

  const std::multiset<std::string> shown = GrantedObjects(result.out);
  const std::multiset<std::string> reported = GrantedObjects(dir.Read("LARKSPUR.RPT"));
  ASSERT_GE(shown.size(), 300u);
  ASSERT_LT(shown.size(), static_cast<std::size_t>(kUsers)) << "the server was not stopped";
  EXPECT_EQ(shown, reported);
  EXPECT_NE(std::string::npos, result.out.find("-625"))
      << result.out.substr(result.out.size() > 2000 ? result.out.size() - 2000 : 0);
  // Every grant shown is on the server once. The modifications in flight when the server died
  // (those of up to the walk's bound of objects) may have been applied without their answers
  // reaching the run: they were reported failed, so they are the only grants the server may hold
  // beyond those shown.
  std::map<std::string, int> grants = GrantsByUser(server);
  std::vector<std::string> unreported;
  for (int i = 0; i < kUsers; ++i) {
    EXPECT_LE(grants[UserName(i)], 1) << UserName(i);
    EXPECT_LE(shown.count(UserName(i)), static_cast<std::size_t>(grants[UserName(i)]))
        << UserName(i);
    if (grants[UserName(i)] > 0 && shown.count(UserName(i)) == 0) unreported.push_back(UserName(i));
  }
  EXPECT_LE(unreported.size(), kModifyWindowBound) << unreported.front();
}

// A stop signal while the grants of the next objects are on their way: each of them is
// answered and shown before the run stops, so the server holds exactly the grants the screen
// and the report name, and the run ends as at ESC.
TEST_F(Server, AStopSignalLetsTheChangesInFlightFinishAndShowsEachOfThem) {
  constexpr int kUsers = 3000;
  PrivateServer server;
  StartServer(&server, UsersTree(kUsers));
  SpawnedRun run(dir.path(), Env(server.LdapiUrl()), kGrant);
  ASSERT_TRUE(run.WaitFor("successfully granted", 100)) << run.Out().substr(0, 2000);
  run.Signal(SIGTERM);
  const RunResult result = run.Finish();
  EXPECT_EQ(128 + SIGTERM, result.exitCode) << result.err;
  const std::string report = dir.Read("LARKSPUR.RPT");
  const std::string note = "\nProgram execution interrupted. This report is incomplete.\n";
  ASSERT_GE(report.size(), note.size());
  EXPECT_EQ(note, report.substr(report.size() - note.size()));
  EXPECT_EQ(std::string::npos, result.out.find("TotalObjectCount"));

  const std::multiset<std::string> shown = GrantedObjects(result.out);
  EXPECT_EQ(shown, GrantedObjects(report));
  ASSERT_LT(shown.size(), static_cast<std::size_t>(kUsers)) << "the run was not stopped";
  std::map<std::string, int> grants = GrantsByUser(server);
  for (int i = 0; i < kUsers; ++i) {
    SCOPED_TRACE(UserName(i));
    EXPECT_EQ(static_cast<int>(shown.count(UserName(i))), grants[UserName(i)]);
  }
}

TEST_F(Server, AReadOnlyReplicaRefersTheWritesAndNothingChanges) {
  PrivateServer provider;
  StartServer(&provider, UsersTree(5));
  PrivateServer replica;
  ServerOptions options;
  options.replicaOf = provider.LdapUrl();
  options.passwordFile = provider.PasswordFile();  // the replica binds to its provider as manager
  StartServer(&replica, "", options);
  const std::string tree = provider.Entries("o=Acme");
  // 389's copy may list an entry's attributes in another order.
  ASSERT_TRUE(Eventually([&] { return SortedLines(replica.Entries("o=Acme")) == SortedLines(tree); }));

  const RunResult result = RunLarkspur(kGrant, "", dir.path(), Env(replica.LdapiUrl()));
  EXPECT_EQ(1, result.exitCode) << result.out;
  EXPECT_EQ(0u, CountOf(result.out, "successfully granted")) << result.out;
  EXPECT_EQ(5u, CountOf(result.out, "-634")) << result.out;
  EXPECT_EQ(tree, provider.Entries("o=Acme"));
  EXPECT_EQ(SortedLines(tree), SortedLines(replica.Entries("o=Acme")));
}

TEST_F(Server, TwoRunsGrantingToTheSameObjectsAtOnceLoseNothingAndNeverDoubleAValue) {
  constexpr int kUsers = 400;
  PrivateServer server;
  StartServer(&server, UsersTree(kUsers));
  ScratchDir other;
  SpawnedRun first(dir.path(), Env(server.LdapiUrl()), kGrant);
  SpawnedRun second(other.path(), Env(server.LdapiUrl()), kGrant);
  const RunResult a = first.Finish();
  const RunResult b = second.Finish();
  EXPECT_EQ(0, a.exitCode) << a.out.substr(0, 2000);
  EXPECT_EQ(0, b.exitCode) << b.out.substr(0, 2000);
  std::multiset<std::string> granted = GrantedObjects(a.out);
  for (const std::string& name : GrantedObjects(b.out)) granted.insert(name);
  std::map<std::string, int> grants = GrantsByUser(server);
  for (int i = 0; i < kUsers; ++i) {
    EXPECT_EQ(1, grants[UserName(i)]) << UserName(i);
    EXPECT_EQ(1u, granted.count(UserName(i))) << UserName(i);
  }
  EXPECT_EQ(static_cast<std::size_t>(kUsers),
            CountOf(a.out + b.out, "has already been assigned [RC] rights"));
}

TEST_F(Server, ObjectsOthersAddOrRemoveDuringTheWalkDoNotStopIt) {
  constexpr int kUsers = 1200;  // more than two pages of the server's results
  PrivateServer server;
  StartServer(&server, UsersTree(kUsers));
  SpawnedRun run(dir.path(), Env(server.LdapiUrl()), {"-v", "-n", "U*.Acme"});
  ASSERT_TRUE(run.WaitFor("Press any key")) << run.Out();
  // One in the page the client holds, one in a page it has not read yet, and a new one.
  const RunResult removed = server.AsManager(
      {"ldapdelete", "cn=" + UserName(300) + ",o=Acme", "cn=" + UserName(1100) + ",o=Acme"});
  ASSERT_EQ(0, removed.exitCode) << removed.err;
  std::string error;
  ASSERT_TRUE(server.Load(Entry("cn=U99999,o=Acme", "inetOrgPerson"), &error)) << error;
  run.Send("C");
  const RunResult result = run.Finish();
  EXPECT_EQ(0, result.exitCode);
  EXPECT_NE(std::string::npos, result.out.find("TotalObjectCount")) << result.out.substr(0, 3000);
  EXPECT_EQ(0u, CountOf(result.out, "User: " + UserName(1100) + ".Acme"));
  EXPECT_EQ(1u, CountOf(result.out, "User: " + UserName(1101) + ".Acme"));
  for (int i : {0, 299, 301, 1099, kUsers - 1}) {
    EXPECT_EQ(1u, CountOf(result.out, "User: " + UserName(i) + ".Acme")) << UserName(i);
  }
  EXPECT_LE(CountOf(result.out, "U99999"), 1u);
}

TEST_F(Server, AServerThatStopsAnsweringFailsTheRunWithinTheTimeoutsInsteadOfHangingIt) {
  constexpr int kUsers = 1200;  // the second page is asked for after the first prompt
  PrivateServer server;
  StartServer(&server, UsersTree(kUsers));
  SpawnedRun run(dir.path(), Env(server.LdapiUrl()), {"-v", "-n", "U*.Acme"});
  ASSERT_TRUE(run.WaitFor("Press any key")) << run.Out();
  std::ifstream env(server.Dir() + "/env");
  pid_t pid = 0;
  for (std::string line; std::getline(env, line);) {
    if (line.rfind("PID='", 0) == 0) pid = std::stoi(line.substr(5));
  }
  ASSERT_GT(pid, 0);
  ASSERT_EQ(0, kill(pid, SIGSTOP));
  const auto start = std::chrono::steady_clock::now();
  run.Send("C");
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() - start < std::chrono::seconds(90)) {
    run.Drain(50);  // the transcript is read, so the run never waits on a full pipe
    ended = run.EndsWithin(100);
  }
  ASSERT_TRUE(ended) << "the run hangs on a server that does not answer";
  const RunResult result = run.Finish();
  kill(pid, SIGCONT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(75));
  EXPECT_EQ(1, result.exitCode);
  EXPECT_NE(std::string::npos, result.out.find("-625")) << result.out.substr(result.out.size() - 500);
}

TEST_F(Server, AGrantOnOneOfTwoReplicatingServersReachesTheOtherWhereItIsNotChangedAgain) {
  if (!ReplicatesBothWays()) GTEST_SKIP() << "the private 389 server replicates one way only";
  constexpr int kUsers = 50;
  const int firstPort = FreeLoopbackPort();
  const int secondPort = FreeLoopbackPort();
  ASSERT_NE(firstPort, secondPort);
  PrivateServer first;
  PrivateServer second;
  ServerOptions one;
  one.port = firstPort;
  one.serverId = 1;
  one.peers = {"ldap://127.0.0.1:" + std::to_string(secondPort)};
  StartServer(&first, "", one);
  ServerOptions two;
  two.port = secondPort;
  two.serverId = 2;
  two.peers = {"ldap://127.0.0.1:" + std::to_string(firstPort)};
  two.passwordFile = first.PasswordFile();
  StartServer(&second, "", two);
  std::string error;
  ASSERT_TRUE(first.Load(UsersTree(kUsers), &error)) << error;
  ASSERT_TRUE(Eventually([&] { return second.Entries("o=Acme") == first.Entries("o=Acme"); }));

  const RunResult grant = RunLarkspur(kGrant, "", dir.path(), Env(first.LdapiUrl()));
  EXPECT_EQ(0, grant.exitCode) << grant.out;
  EXPECT_EQ(static_cast<std::size_t>(kUsers), CountOf(grant.out, "successfully granted"));
  EXPECT_TRUE(Eventually([&] {
    std::map<std::string, int> grants = GrantsByUser(second);
    for (int i = 0; i < kUsers; ++i) {
      if (grants[UserName(i)] != 1) return false;
    }
    return true;
  })) << "the other server did not get every value";

  ScratchDir again;
  const RunResult repeat = RunLarkspur(kGrant, "", again.path(), Env(second.LdapiUrl()));
  EXPECT_EQ(0, repeat.exitCode) << repeat.out;
  EXPECT_EQ(0u, CountOf(repeat.out, "successfully granted"));
  EXPECT_EQ(static_cast<std::size_t>(kUsers), CountOf(repeat.out, "Not changed."));
}

}  // namespace
}  // namespace larkspur::testing
