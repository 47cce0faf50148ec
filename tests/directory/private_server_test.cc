// The private servers (slapd of scripts/slapd.sh, 389 of scripts/ds389.sh) through their owner
// object: start, load, read back, access, wipe, restart and kill, the test trees in server
// form, and slapd's replication.

#include "support/private_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// ldif.h uses FILE without declaring it.
#include <cstdio>

#include <ldap.h>
#include <ldif.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include "directory/file/ldif_reader.h"
#include "directory/rules/base_class.h"
#include "support/run_larkspur.h"

namespace larkspur::testing {
namespace {

const char kTinyTree[] =
    "dn: o=Acme\nobjectClass: Organization\nACL: 1#subtree#[Public]#[Entry Rights]\n\n"
    "dn: cn=Bob,o=Acme\nobjectClass: User\nACL: 2#entry#cn=Bob,o=Acme#Full Name\n"
    "ACL: 6#entry#cn=Bob,o=Acme#Login Script\n";

const char kAddDescription[] =
    "dn: cn=Bob,o=Acme\nchangetype: modify\nadd: description\ndescription: changed\n";

// Returns true as soon as check does, false when it still does not after seconds.
bool Eventually(const std::function<bool()>& check, int seconds = 15) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!check()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Returns the DN as libldap writes it, so that two spellings of one DN compare equal.
std::string CanonicalDn(const std::string& dn) {
  LDAPDN parsed = nullptr;
  if (ldap_str2dn(dn.c_str(), &parsed, LDAP_DN_FORMAT_LDAPV3) != LDAP_SUCCESS) return dn;
  char* text = nullptr;
  std::string canonical = dn;
  if (ldap_dn2str(parsed, &text, LDAP_DN_FORMAT_LDAPV3) == LDAP_SUCCESS) canonical = text;
  ldap_memfree(text);
  ldap_dnfree(parsed);
  return canonical;
}

// Returns dn -> the first value of attribute, for every record of an LDIF text (the tree file,
// or what ldapsearch prints); skip is a value passed over (the file's "top").
std::map<std::string, std::string> FirstValues(const std::string& text,
                                               std::string_view attribute,
                                               std::string_view skip = {}) {
  std::map<std::string, std::string> values;
  LdifRecordReader record(text);
  while (record.NextRecord()) {
    LdifAttribute line;
    std::string fault;
    unsigned long faultLine = 0;
    std::string dn;
    bool found = false;
    while (record.Next(&line, &fault, &faultLine) == LdifStep::Attribute) {
      if (SameNoCase(line.type, "dn")) dn = CanonicalDn(std::string(line.value));
      if (!found && SameNoCase(line.type, attribute) && !SameNoCase(line.value, skip)) {
        values[dn] = std::string(line.value);
        found = true;
      }
    }
    if (!dn.empty() && !found) values[dn] = "";
    record.SkipRecord();
  }
  return values;
}

// The base class a client shows for an entry of the file: its first class other than top.
std::map<std::string, std::string> FileBaseClasses(const std::string& tree) {
  std::map<std::string, std::string> classes = FirstValues(tree, "objectClass", "top");
  for (auto& [dn, name] : classes) name = name.empty() ? "Top" : BaseClassName(name);
  return classes;
}

// The base class a client shows for an entry of the server: its structural class, or on a
// server that does not name it (389) its first class other than top.
std::map<std::string, std::string> ServerBaseClasses(const PrivateServer& server,
                                                     const std::vector<std::string>& bases) {
  const bool named = server.Kind() == ServerKind::Slapd;
  const char* attribute = named ? "structuralObjectClass" : "objectClass";
  std::string entries;
  for (const std::string& base : bases) {
    entries +=
        server.AsManager({"ldapsearch", "-LLL", "-o", "ldif-wrap=no", "-b", base, attribute}).out;
  }
  std::map<std::string, std::string> classes =
      FirstValues(entries, attribute, named ? "" : "top");
  // The project's structural class for NDS Top objects.
  for (auto& [dn, name] : classes) name = name == "larkspurTop" ? "Top" : BaseClassName(name);
  return classes;
}

// The map with its DNs as 389 stores them: of two line breaks in a row in a naming value it
// keeps one.
std::map<std::string, std::string> WithNamesAs389StoresThem(
    const std::map<std::string, std::string>& byDn) {
  std::map<std::string, std::string> stored;
  for (const auto& [dn, value] : byDn) {
    std::string name = dn;
    for (std::size_t at; (at = name.find("\n\n")) != std::string::npos;) name.erase(at, 1);
    stored[name] = value;
  }
  return stored;
}

std::string Start(PrivateServer* server, const ServerOptions& options = {}) {
  std::string error;
  return server->Start(options, &error) ? "" : error;
}

// Each test runs on each kind of server.
class PrivateServerTest : public ::testing::TestWithParam<ServerKind> {};

TEST_P(PrivateServerTest, StartsLoadsReadsBackChecksAccessAndWipes) {
  const bool slapd = GetParam() == ServerKind::Slapd;
  PrivateServer server(GetParam());
  ASSERT_EQ("", Start(&server));
  const RunResult root = server.AsManager(
      {"ldapsearch", "-LLL", "-b", "", "-s", "base", "namingContexts", "supportedControl"});
  ASSERT_EQ(0, root.exitCode) << root.err;
  // Paged results on both; slapd asserts (the assertion control), 389 reads before a change
  // (the pre-read control).
  for (const char* line : {"namingContexts: o=Acme", "namingContexts: c=UK",
                           "namingContexts: o=Other", "supportedControl: 1.2.840.113556.1.4.319",
                           slapd ? "supportedControl: 1.3.6.1.1.12" : "supportedControl: 1.3.6.1.1.13.1"}) {
    EXPECT_TRUE(Contains(root.out, std::string(line) + "\n")) << line << " in\n" << root.out;
  }
  EXPECT_FALSE(Contains(root.out, "namingContexts: cn=")) << root.out;

  std::string error;
  ASSERT_TRUE(server.Load(kTinyTree, &error)) << error;
  // 389 adds the classes' superclasses.
  EXPECT_EQ(
      "dn: o=Acme\nobjectClass: organization\nobjectClass: larkspurAclHolder\n" +
          std::string(slapd ? "" : "objectClass: top\n") +
          "ACL: 1#subtree#[Public]#[Entry Rights]\no: Acme\n\n"
          "dn: cn=Bob,o=Acme\nobjectClass: inetOrgPerson\nobjectClass: larkspurAclHolder\n" +
          (slapd ? ""
                 : "objectClass: organizationalPerson\nobjectClass: top\nobjectClass: person\n") +
          "ACL: 2#entry#cn=Bob,o=Acme#Full Name\nACL: 6#entry#cn=Bob,o=Acme#Login Script\n"
          "cn: Bob\nsn: Bob\n\n",
      server.Entries("o=Acme"));
  EXPECT_EQ((std::vector<std::string>{"2#entry#cn=Bob,o=Acme#Full Name",
                                      "6#entry#cn=Bob,o=Acme#Login Script"}),
            server.AclValues("cn=Bob,o=Acme"));
  EXPECT_TRUE(server.AclValues("cn=Nobody,o=Acme").empty());
  // The change stamp the client asserts: slapd's only.
  EXPECT_EQ(slapd, Contains(server.AsManager({"ldapsearch", "-LLL", "-b", "cn=Bob,o=Acme", "-s",
                                              "base", "entryCSN"})
                                .out,
                            "\nentryCSN: "));

  // On slapd anonymous and the reader read; on 389, which has no access control items in its
  // databases, anonymous reads nothing. Only the manager writes.
  const RunResult anonymous = RunTool(
      {"ldapsearch", "-x", "-LLL", "-H", server.LdapUrl(), "-b", "cn=Bob,o=Acme", "-s", "base",
       "cn"});
  EXPECT_EQ(slapd ? "dn: cn=Bob,o=Acme\ncn: Bob\n\n" : "", anonymous.out) << anonymous.err;
  if (slapd) {
    const std::vector<std::string> asReader{"-x", "-H", server.LdapUrl(), "-D",
                                            server.ReaderDn(), "-y", server.ReaderPasswordFile()};
    std::vector<std::string> readerSearch{"ldapsearch"};
    readerSearch.insert(readerSearch.end(), asReader.begin(), asReader.end());
    readerSearch.insert(readerSearch.end(), {"-LLL", "-b", "o=Acme", "-s", "base", "o"});
    EXPECT_EQ("dn: o=Acme\no: Acme\n\n", RunTool(readerSearch).out);
    std::vector<std::string> readerModify{"ldapmodify"};
    readerModify.insert(readerModify.end(), asReader.begin(), asReader.end());
    const RunResult refused = RunTool(readerModify, kAddDescription);
    EXPECT_EQ(LDAP_INSUFFICIENT_ACCESS, refused.exitCode) << refused.err;
  } else {
    EXPECT_EQ("", server.ReaderDn());
  }
  EXPECT_NE(0, RunTool({"ldapmodify", "-x", "-H", server.LdapUrl()}, kAddDescription).exitCode);
  EXPECT_FALSE(Contains(server.Entries("cn=Bob,o=Acme"), "description"));
  const RunResult managed = RunTool({"ldapmodify", "-x", "-H", server.LdapUrl(), "-D",
                                     server.BindDn(), "-y", server.PasswordFile()},
                                    kAddDescription);
  EXPECT_EQ(0, managed.exitCode) << managed.err;
  EXPECT_TRUE(Contains(server.Entries("cn=Bob,o=Acme"), "\ndescription: changed\n"));
  const RunResult wrong = RunTool({"ldapwhoami", "-x", "-H", server.LdapUrl(), "-D",
                                   server.BindDn(), "-w", "not the password"});
  EXPECT_EQ(LDAP_INVALID_CREDENTIALS, wrong.exitCode);

  ASSERT_TRUE(server.Wipe(&error)) << error;
  EXPECT_EQ("", server.Entries("o=Acme"));
  // Empty databases wipe too, and the server still takes entries afterwards.
  ASSERT_TRUE(server.Wipe(&error)) << error;
  ASSERT_TRUE(server.Load(kTinyTree, &error)) << error;
  EXPECT_EQ(2u, server.AclValues("cn=Bob,o=Acme").size());
}

TEST_P(PrivateServerTest, KillStopsAtOnceAndRestartKeepsEntriesPortAndPasswords) {
  PrivateServer server(GetParam());
  ServerOptions options;
  options.suffixes = {"o=Acme"};
  ASSERT_EQ("", Start(&server, options));
  std::string error;
  ASSERT_TRUE(server.Load(kTinyTree, &error)) << error;
  for (const std::string& file : {server.PasswordFile(), server.ReaderPasswordFile()}) {
    if (file.empty()) continue;  // 389 has no reader
    struct stat info{};
    ASSERT_EQ(0, stat(file.c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777u) << file;
  }
  const int port = server.Port();
  const std::string entries = server.Entries("o=Acme");
  ASSERT_TRUE(server.Kill(&error)) << error;
  EXPECT_NE(0, server.AsManager({"ldapsearch", "-b", "", "-s", "base"}).exitCode);
  ASSERT_TRUE(server.Restart(&error)) << error;
  EXPECT_EQ(port, server.Port());
  EXPECT_EQ(entries, server.Entries("o=Acme"));
  EXPECT_EQ(0, RunTool({"ldapwhoami", "-x", "-H", server.LdapUrl(), "-D", server.BindDn(), "-y",
                        server.PasswordFile()})
                   .exitCode);
  ASSERT_TRUE(server.Stop(&error)) << error;
  EXPECT_NE(0, RunTool({"ldapsearch", "-x", "-H", server.LdapUrl(), "-b", "", "-s", "base"})
                   .exitCode);
  EXPECT_TRUE(server.Stop(&error)) << error;
}

TEST_P(PrivateServerTest, TestTreesLoadAndKeepTheirBaseClasses) {
  // examples/ldap/acme.ldif, loaded at the start (slapadd, ldif2db).
  PrivateServer server(GetParam());
  const std::string acme = SourceFile("examples/ldap/acme.ldif");
  ServerOptions options;
  options.loadFiles = {std::string(LARKSPUR_SOURCE_DIR) + "/examples/ldap/acme.ldif"};
  ASSERT_EQ("", Start(&server, options));
  const std::map<std::string, std::string> acmeClasses = FileBaseClasses(acme);
  EXPECT_EQ(314u, acmeClasses.size());
  EXPECT_EQ(acmeClasses, ServerBaseClasses(server, {"o=Acme"}));

  // The shapes of the trees the tests use, loaded over the socket one after the other.
  struct Case {
    const char* what;
    std::string tree;
    std::vector<std::string> tops;
  };
  const Case kCases[] = {
      {"NDS classes with their values",
       "version: 1\n\ndn: o=Acme\nobjectClass: Organization\no: Acme\n\n"
       "dn: ou=Sales,o=Acme\nobjectClass: Organizational Unit\nou: Sales\n\n"
       "dn: cn=Bob,ou=Sales,o=Acme\nobjectClass: User\ncn: Bob\nsn: Smith\n"
       "ACL: 2#subtree#cn=Admin,o=Acme#Full Name\n\n"
       "dn: cn=Admin,o=Acme\nobjectClass: User\ncn: Admin\n",
       {"o=Acme"}},
      {"LDAP classes without their values, and Top",
       "dn: o=Acme\nobjectClass: organization\n\n"
       "dn: ou=Sales,o=Acme\nobjectClass: organizationalUnit\n"
       "ACL: 16#subtree#cn=Admin,o=Acme#[Entry Rights]\n\n"
       "dn: cn=Bob,ou=Sales,o=Acme\nobjectClass: inetOrgPerson\n"
       "ACL: 21#entry#[Public]#[SMS Rights]\n\n"
       "dn: cn=Thing,ou=Sales,o=Acme\nobjectClass: Top\n",
       {"o=Acme"}},
      {"countries beside an organization",
       "dn: c=US\nobjectClass: country\n\ndn: o=Ukraine\nobjectClass: organization\n\n"
       "dn: c=UK\nobjectClass: country\n",
       {"c=US", "o=Ukraine", "c=UK"}},
      {"every naming form of the store tests",
       "version: 1\n\ndn: o=Acme\nobjectClass: Organization\no: Acme\n"
       "ACL: 31#subtree#cn=Admin,o=Acme#[Entry Rights]\n\n"
       "dn: cn=Admin,o=Acme\nobjectClass: User\ncn: Admin\n\n"
       "dn: ou=Sales,o=Acme\nobjectClass: organizationalUnit\nou: Sales\n\n"
       "dn: cn=Bob,ou=Sales,o=Acme\nobjectClass: top\nobjectClass: inetOrgPerson\ncn: Bob\n"
       "cn: Robert\nACL: 2#entry#cn=Bob,ou=Sales,o=Acme#Full Name\n\n"
       "dn: cn=Sales,o=Acme\nobjectClass: groupOfNames\ncn: Sales\n\n"
       "dn: ou=Field Sales,o=Acme\nobjectClass: Organizational Unit\nou: Field Sales\n\n"
       "dn:: Y249SsO8cmdlbixvdT1GaWVsZCBTYWxlcyxvPUFjbWU=\nobjectClass: User\n\n"
       "dn: cn=Jim,ou=Field Sales,o=Acme\nobjectClass: User\ncommonName: James\n"
       "ACL: 1#subtree#cn=Bob,ou=Sales,o=Acme#[SMS Rights]\n\n"
       "dn: l=Sales,o=Acme\nobjectClass: Locality\n\n"
       "dn: cn=Bob,l=Sales,o=Acme\nobjectClass: User\n\n"
       "dn: cn=Team,o=Acme\nobjectClass: Group\n\n"
       "dn: o=Other\nobjectClass: organization\nACL: 4#entry#[Public]#pager number\n\n"
       "dn: ou=Far,o=Other\nobjectClass: Organizational Unit\n\n"
       // back-mdb refuses a naming component much longer (its index keys hold it twice).
       "dn: cn=" + std::string(240, 'x') + ",ou=Far,o=Other\nobjectClass: User\n\n"
       "dn: cn=Caf\xC3\xA9,ou=Far,o=Other\nobjectClass: User\n\n"
       "dn: cn=\xE2\x82\xAC uro,ou=Far,o=Other\nobjectClass: User\n",
       {"o=Acme", "o=Other"}},
      {"a name holding a line break and LDIF, below an entry of no class",
       "dn: o=Acme\n\n"
       "dn:: Y249WApBQ0w6IDMxI3N1YnRyZWUjW1B1YmxpY10jW0VudHJ5IFJpZ2h0c10KCmRuOiBvPUV2aWwsbz1B"
       "Y21l\nobjectClass: User\n",
       {"o=Acme", "o=Evil"}},
      {"a tree of one entry", "dn: o=A\n", {"o=A"}},
  };
  std::string error;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(server.Wipe(&error)) << error;
    ASSERT_TRUE(server.Load(c.tree, &error)) << error;
    std::map<std::string, std::string> classes = FileBaseClasses(c.tree);
    if (GetParam() == ServerKind::Ds389) classes = WithNamesAs389StoresThem(classes);
    EXPECT_EQ(classes, ServerBaseClasses(server, c.tops));
  }
  EXPECT_EQ("", server.Entries("o=Evil"));
}

// Returns true while process pid is a server of the folder dir (a zombie has no command line).
bool ServerRuns(int pid, const std::string& dir) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  const std::string command((std::istreambuf_iterator<char>(in)),
                            std::istreambuf_iterator<char>());
  return Contains(command, dir + "/slapd.d") || Contains(command, dir + "/config");
}

PrivateServer& StaticServer(ServerKind kind) {
  static PrivateServer slapd(ServerKind::Slapd);
  static PrivateServer ds389(ServerKind::Ds389);
  return kind == ServerKind::Slapd ? slapd : ds389;
}

TEST_P(PrivateServerTest, EndsWithTheProcessThatStartedIt) {
  enum class End { ExitWithStaticServer, CrashLeavingItsFolder, CrashAfterRemovingItsFolder };
  for (End end : {End::ExitWithStaticServer, End::CrashLeavingItsFolder,
                  End::CrashAfterRemovingItsFolder}) {
    SCOPED_TRACE(static_cast<int>(end));
    int report[2];
    ASSERT_EQ(0, pipe2(report, O_CLOEXEC));
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(report[0]);
      PrivateServer* server = end == End::ExitWithStaticServer ? &StaticServer(GetParam())
                                                               : new PrivateServer(GetParam());
      ServerOptions options;
      options.suffixes = {"o=Acme"};
      std::string error;
      if (!server->Start(options, &error)) _exit(1);
      std::ifstream env(server->Dir() + "/env");
      std::string line, text = server->Dir() + "\n";
      while (std::getline(env, line)) {
        if (line.rfind("PID='", 0) == 0) text += line.substr(5, line.size() - 6) + "\n";
      }
      if (write(report[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        _exit(1);
      }
      if (end == End::ExitWithStaticServer) std::exit(0);
      if (end == End::CrashAfterRemovingItsFolder) {
        std::filesystem::remove_all(std::filesystem::path(server->Dir()).parent_path());
      }
      _exit(0);
    }
    close(report[1]);
    std::string text;
    char chunk[512];
    ssize_t n;
    while ((n = read(report[0], chunk, sizeof chunk)) > 0) text.append(chunk, n);
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::istringstream lines(text);
    std::string dir, pid;
    ASSERT_TRUE(std::getline(lines, dir) && std::getline(lines, pid)) << text;
    EXPECT_TRUE(Eventually([&] { return !ServerRuns(std::stoi(pid), dir); }, 10)) << dir;
    if (end == End::ExitWithStaticServer) {
      EXPECT_FALSE(std::filesystem::exists(dir));
    }
    std::filesystem::remove_all(std::filesystem::path(dir).parent_path());
  }
}

// Returns the arguments of process pid.
std::vector<std::string> Arguments(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::vector<std::string> arguments;
  for (std::string arg; std::getline(in, arg, '\0');) arguments.push_back(arg);
  return arguments;
}

// Starts command in a session of its own, its standard streams on /dev/null, as someone
// starts a server by hand; returns its process number.
pid_t StartByHand(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    close_range(3, ~0U, 0);
    setsid();
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Writes the env file of the server's folder again with its PID line naming pid.
void SetEnvPid(const std::string& dir, int pid) {
  std::ifstream in(dir + "/env");
  std::string text, line;
  while (std::getline(in, line)) {
    text += line.rfind("PID='", 0) == 0 ? "PID='" + std::to_string(pid) + "'" : line;
    text += "\n";
  }
  in.close();
  std::ofstream(dir + "/env") << text;
}

// Returns true while the child pid runs (not ended, not a zombie).
bool ChildRuns(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = stat.rfind(") ");
  return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

// Stop finds the server by its folder, whatever number the env file names: a number that has
// ended, or one another process has now, which is not touched. Stop returns once the server is
// gone.
TEST_P(PrivateServerTest, StopFindsTheServerOfItsFolderAndNoOtherProcess) {
  PrivateServer server(GetParam());
  ServerOptions options;
  options.suffixes = {"o=Acme"};
  ASSERT_EQ("", Start(&server, options));
  const std::string dir = server.Dir();
  const bool slapd = GetParam() == ServerKind::Slapd;
  // A process that is no server, whose arguments name the folder's configuration as the
  // server's do.
  const pid_t impostor = StartByHand(
      {"/bin/bash", "-c", "sleep 120; exit 0", slapd ? "-F" : "-D",
       dir + (slapd ? "/slapd.d" : "/config")});
  ASSERT_GT(impostor, 0);
  const pid_t ended = StartByHand({"/bin/true"});
  ASSERT_GT(ended, 0);
  ASSERT_EQ(ended, waitpid(ended, nullptr, 0));
  const std::string pidFile = dir + (slapd ? "/slapd.pid" : "/run/pid");

  enum class Run { ByTheScript, ByHand };
  struct Case {
    const char* what;
    Run run;
    pid_t envPid;         // the number the env file names
    bool removePidFile;  // the server is found by its socket alone
  };
  const Case kCases[] = {
      {"the env file names a process that has ended", Run::ByTheScript, ended, false},
      {"the env file names a process that is no server", Run::ByTheScript, impostor, false},
      {"a server started by hand, its pid file removed", Run::ByHand, ended, true},
  };
  std::string error;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    pid_t running = server.Pid();
    pid_t child = 0;
    if (c.run == Run::ByHand) {
      const std::vector<std::string> command = Arguments(running);
      ASSERT_FALSE(command.empty());
      ASSERT_TRUE(server.Stop(&error)) << error;
      ASSERT_FALSE(ServerRuns(running, dir));
      child = running = StartByHand(command);
      ASSERT_GT(child, 0);
      ASSERT_TRUE(Eventually([&] {
        return server.AsManager({"ldapsearch", "-b", "", "-s", "base", "1.1"}).exitCode == 0;
      })) << "the server started by hand does not answer";
    }
    if (c.removePidFile) std::filesystem::remove(pidFile);
    SetEnvPid(dir, c.envPid);
    ASSERT_TRUE(ServerRuns(running, dir));
    ASSERT_TRUE(server.Stop(&error)) << error;
    EXPECT_FALSE(ServerRuns(running, dir));
    EXPECT_NE(0, server.AsManager({"ldapsearch", "-b", "", "-s", "base", "1.1"}).exitCode);
    EXPECT_TRUE(ChildRuns(impostor));
    if (child > 0) waitpid(child, nullptr, 0);
    ASSERT_TRUE(server.Restart(&error)) << error;
  }
  // The impostor leads a process group of its own, its sleep included.
  kill(-impostor, SIGKILL);
  waitpid(impostor, nullptr, 0);
}

TEST_P(PrivateServerTest, ReplicaCopiesItsProviderAndRefersWrites) {
  PrivateServer provider(GetParam());
  ServerOptions options;
  options.suffixes = {"o=Acme"};
  ASSERT_EQ("", Start(&provider, options));
  std::string error;
  ASSERT_TRUE(provider.Load(kTinyTree, &error)) << error;
  PrivateServer replica(GetParam());
  options.replicaOf = provider.LdapUrl();
  options.passwordFile = provider.PasswordFile();
  ASSERT_EQ("", Start(&replica, options));
  ASSERT_TRUE(Eventually([&] { return replica.AclValues("cn=Bob,o=Acme").size() == 2; }))
      << replica.Entries("o=Acme");

  const RunResult write = replica.AsManager({"ldapmodify"}, kAddDescription);
  EXPECT_EQ(LDAP_REFERRAL, write.exitCode) << write.err;
  EXPECT_TRUE(Contains(write.err, provider.LdapUrl())) << write.err;
  EXPECT_FALSE(Contains(provider.Entries("cn=Bob,o=Acme"), "description"));
}

// Multi-provider replication: the private slapd's only.
TEST(PrivateServer, ReplicatedPairCopiesChangesBothWays) {
  const int portA = FreeLoopbackPort();
  int portB = FreeLoopbackPort();
  while (portB == portA) portB = FreeLoopbackPort();
  ASSERT_NE(0, portA);
  ASSERT_NE(0, portB);
  ServerOptions options;
  options.suffixes = {"o=Acme"};
  options.port = portA;
  options.serverId = 1;
  options.peers = {"ldap://127.0.0.1:" + std::to_string(portB)};
  PrivateServer a(ServerKind::Slapd);
  ASSERT_EQ("", Start(&a, options));
  options.port = portB;
  options.serverId = 2;
  options.peers = {"ldap://127.0.0.1:" + std::to_string(portA)};
  options.passwordFile = a.PasswordFile();
  PrivateServer b(ServerKind::Slapd);
  ASSERT_EQ("", Start(&b, options));
  std::string error;
  ASSERT_TRUE(a.Load(kTinyTree, &error)) << error;
  ASSERT_TRUE(Eventually([&] { return b.AclValues("cn=Bob,o=Acme").size() == 2; }))
      << b.Entries("o=Acme");

  const char kAddAcl[] =
      "dn: cn=Bob,o=Acme\nchangetype: modify\nadd: ACL\nACL: 3#subtree#[Public]#Title\n";
  const RunResult change = b.AsManager({"ldapmodify"}, kAddAcl);
  ASSERT_EQ(0, change.exitCode) << change.err;
  EXPECT_TRUE(Eventually([&] { return a.AclValues("cn=Bob,o=Acme").size() == 3; }))
      << a.Entries("o=Acme");
  EXPECT_EQ(b.Entries("o=Acme"), a.Entries("o=Acme"));
}

INSTANTIATE_TEST_SUITE_P(EveryServer, PrivateServerTest, ::testing::ValuesIn(kServerKinds),
                         [](const ::testing::TestParamInfo<ServerKind>& info) {
                           return info.param == ServerKind::Slapd ? "Slapd" : "Ds389";
                         });

}  // namespace
}  // namespace larkspur::testing
