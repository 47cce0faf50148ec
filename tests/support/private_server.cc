/*
 * Drives a private directory server through a shell script and runs LDAP tools against it. Each
 * server operation becomes a bash command with the server's folder among its arguments, run in a
 * forked child under a time limit, and FinishRun gathers its output and exit code. After a
 * successful start or restart, the script's env file is read into the members that hold the URLs,
 * port, names and process number. AsManager builds its connection options from those members, so
 * Start must succeed before any search. The destructor stops the server only in the process that
 * made the object.
 */
#include "support/private_server.h"

#include "support/server_ldif.h"

// ldif.h uses FILE without declaring it.
#include <cstdio>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ldap.h>
#include <ldif.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string_view>

extern char** environ;

namespace larkspur::testing {
namespace {

// Also limits the script commands other than start and restart, so a load through a running server
// has to finish within a minute.
constexpr int kToolSeconds = 60;
// Starting may load a large tree with slapadd first.
constexpr int kStartSeconds = 900;

const char* ScriptName(ServerKind kind) {
  return kind == ServerKind::Slapd ? "slapd.sh" : "ds389.sh";
}

// Made on each call: a server object may be destroyed with the other statics at exit.
std::string ScriptPath(ServerKind kind) {
  return std::string(LARKSPUR_SOURCE_DIR) + "/scripts/" + ScriptName(kind);
}

// Returns true when process pid is the server of the server folder dir: its command line
// names the folder's configuration.
bool IsServerOf(ServerKind kind, int pid, const std::string& dir) {
  // A process that is gone has no such file; the stream then reads as empty and the answer is
  // false.
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string command((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The kernel separates arguments with zero bytes. Including them makes the match cover whole
  // arguments, so a folder ending in "server" does not match one ending in "server2". The zero is
  // added as a char because a string literal would be cut at it.
  const std::string config = kind == ServerKind::Slapd
                                 ? std::string("-F") + '\0' + dir + "/slapd.d" + '\0'
                                 : std::string("-D") + '\0' + dir + "/config" + '\0';
  return command.find(config) != std::string::npos;
}

// Runs command with input and a time limit; the child's output comes back through pipes.
RunResult RunWithTimeout(const std::vector<std::string>& command, std::string_view input,
                         int seconds) {
  RunResult result;
  // The result keeps exit code -1, and argv[0] below is sure to exist.
  if (command.empty()) return result;
  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0 ||
      pipe2(errPipe, O_CLOEXEC) != 0) {
    // The arrays start at -1, so when the second pipe2 fails only the first pair is closed.
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
      if (fd >= 0) close(fd);
    }
    result.err = "pipe failed";
    return result;
  }
  // Everything the child needs is made before the fork.
  std::vector<std::string> envText;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // Drops an inherited setting (11 is the length of "LDAPNOINIT=") so that the one added below
    // is the only one the child sees.
    if (std::strncmp(*entry, "LDAPNOINIT=", 11) != 0) envText.emplace_back(*entry);
  }
  envText.emplace_back("LDAPNOINIT=1");
  std::vector<char*> envp;
  // The pointers are taken after the last addition to envText, since growing the vector may move
  // its strings and leave earlier pointers dangling.
  for (std::string& entry : envText) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
      close(fd);
    }
    result.err = "fork failed";
    return result;
  }
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // The test's other descriptors (pipes of runs of the program among them) must not live on
    // in a server the command starts, or their readers would wait for it to end.
    if (close_range(3, ~0U, 0) != 0) {
      for (int fd = 3; fd < 1024; ++fd) close(fd);
    }
    execvpe(argv[0], argv.data(), envp.data());
    // _exit skips the exit handlers and static destructors the child inherited from the test; 127
    // is the shell's code for a command that cannot be run.
    _exit(127);
  }
  // The parent must give up its copies of the child's ends: with a write end still open here,
  // reading the output would never reach its end.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  return FinishRun(pid, inPipe[1], outPipe[0], errPipe[0], std::string(input), seconds);
}

// Undoes the quoting of a value of DIR/env: 'text', with ' written as '\''.
std::string Unquoted(std::string_view value) {
  // Quotes only switch the state and are not copied. For 'it'\''s' the steps are: on, it, off, an
  // escaped quote, on, s, off, which gives it's. Inside quotes a backslash is an ordinary
  // character.
  std::string text;
  bool quoted = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\'') {
      quoted = !quoted;
    } else if (value[i] == '\\' && !quoted && i + 1 < value.size()) {
      text += value[++i];
    } else {
      text += value[i];
    }
  }
  return text;
}

}  // namespace

const char* ServerKindName(ServerKind kind) { return kind == ServerKind::Slapd ? "slapd" : "389"; }

ServerKind TestServerKind() {
  const char* server = std::getenv("LARKSPUR_TEST_SERVER");
  return server != nullptr && std::string_view(server) == "389" ? ServerKind::Ds389
                                                                 : ServerKind::Slapd;
}

RunResult RunTool(const std::vector<std::string>& command, std::string_view input) {
  return RunWithTimeout(command, input, kToolSeconds);
}

int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port at bind, and getsockname reads the choice back.
  // Closing the socket gives the port up again, so another process may take it before the caller
  // does.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

// dir_ is built from home_, which works because the class declares home_ first.
PrivateServer::PrivateServer(ServerKind kind) : kind_(kind), dir_(home_.File("server")) {}

PrivateServer::~PrivateServer() {
  // A forked child of the test (a death test) that ends through exit must not stop the server.
  if (!made_ || getpid() != owner_) return;
  std::string ignored;
  // Kill is tried only when Stop fails. The scratch folder is a member, so it is still there for
  // the script and is removed after this body.
  if (Stop(&ignored) || Kill(&ignored)) return;
  // The folder goes with this object, so a server the script could not stop ends here.
  if (pid_ > 0 && IsServerOf(kind_, pid_, dir_)) kill(pid_, SIGKILL);
}

bool PrivateServer::RunScript(const std::vector<std::string>& args, std::string* error) {
  // args must not be empty: args[0] is the script's command and also picks the time limit. error
  // is written only on failure; a script killed at its limit shows exit code 137 (128 + SIGKILL's
  // 9).
  std::vector<std::string> command{"bash", ScriptPath(kind_)};
  command.insert(command.end(), args.begin(), args.end());
  const bool starts = args[0] == "start" || args[0] == "restart";
  const RunResult run = RunWithTimeout(command, {}, starts ? kStartSeconds : kToolSeconds);
  if (run.exitCode == 0) return true;
  *error = std::string(ScriptName(kind_)) + " " + args[0] + " failed (exit code " + std::to_string(run.exitCode) +
           "): " + run.err + run.out;
  return false;
}

bool PrivateServer::ReadEnv(std::string* error) {
  std::ifstream in(dir_ + "/env");
  std::map<std::string, std::string> values;
  std::string line;
  while (std::getline(in, line)) {
    // Splits at the first '=' only, because a value such as a DN has more of them: BIND_DN='cn=x'
    // gives the key BIND_DN and the value cn=x.
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = Unquoted(line.substr(eq + 1));
  }
  for (const char* key : {"LDAPI_URL", "LDAP_URL", "PORT", "BIND_DN", "PASSWORD_FILE", "READER_DN",
                          "READER_PASSWORD_FILE", "PID"}) {
    // 389's private server has no reader.
    const bool reader = std::string_view(key).rfind("READER_", 0) == 0;
    // Looking up a missing key yields an empty string, so a missing and an empty value are refused
    // alike.
    if (values[key].empty() && !(reader && kind_ == ServerKind::Ds389)) {
      *error = "the server's env file " + dir_ + "/env has no " + key;
      return false;
    }
  }
  // The members change only after the required keys were found, so a file lacking one leaves the
  // earlier values in place.
  ldapiUrl_ = values["LDAPI_URL"];
  ldapUrl_ = values["LDAP_URL"];
  port_ = std::stoi(values["PORT"]);
  bindDn_ = values["BIND_DN"];
  passwordFile_ = values["PASSWORD_FILE"];
  readerDn_ = values["READER_DN"];
  readerPasswordFile_ = values["READER_PASSWORD_FILE"];
  pid_ = std::stoi(values["PID"]);
  return true;
}

bool PrivateServer::Start(const ServerOptions& options, std::string* error) {
  if (made_) {
    *error = "the server was started before";
    return false;
  }
  std::vector<std::string> args{"start", dir_};
  for (const std::string& suffix : options.suffixes) {
    args.insert(args.end(), {"--suffix", suffix});
  }
  for (const std::string& file : options.loadFiles) args.insert(args.end(), {"--load", file});
  if (options.noSync) args.emplace_back("--nosync");
  if (options.defaultIndexes) args.emplace_back("--default-indexes");
  if (options.port != 0) args.insert(args.end(), {"--port", std::to_string(options.port)});
  if (options.serverId != 0) {
    args.insert(args.end(), {"--server-id", std::to_string(options.serverId)});
  }
  for (const std::string& peer : options.peers) args.insert(args.end(), {"--peer", peer});
  if (!options.replicaOf.empty()) args.insert(args.end(), {"--replica-of", options.replicaOf});
  if (!options.passwordFile.empty()) {
    args.insert(args.end(), {"--password-file", options.passwordFile});
  }
  // Names the process calling Start as the one whose end the script's watchdog waits for.
  args.insert(args.end(), {"--owner-pid", std::to_string(getpid())});
  // Set before the script runs, so the destructor also cleans up after a start that failed
  // halfway. For the same reason a failed Start cannot be repeated on this object.
  made_ = true;
  return RunScript(args, error) && ReadEnv(error);
}

// The members keep their values, so Pid() and Port() still tell of the last start.
bool PrivateServer::Stop(std::string* error) { return RunScript({"stop", dir_}, error); }

bool PrivateServer::Restart(std::string* error) {
  // The env file is read again because the new server process has another number.
  return RunScript({"restart", dir_}, error) && ReadEnv(error);
}

bool PrivateServer::Kill(std::string* error) { return RunScript({"kill", dir_}, error); }

bool PrivateServer::Load(std::string_view ldif, std::string* error, bool convert) {
  // The file lies beside the server's folder, not in it, and each load overwrites the last one.
  home_.Write("load.ldif", convert ? ServerLdif(ldif) : std::string(ldif));
  return RunScript({"load", dir_, home_.File("load.ldif")}, error);
}

bool PrivateServer::Wipe(std::string* error) { return RunScript({"wipe", dir_}, error); }

RunResult PrivateServer::AsManager(const std::vector<std::string>& command,
                                 std::string_view input) const {
  if (command.empty()) return RunResult{};
  // 389 makes only root its manager by SASL EXTERNAL, so the manager binds with the password.
  std::vector<std::string> full =
      kind_ == ServerKind::Slapd
          ? std::vector<std::string>{command[0], "-Q", "-Y", "EXTERNAL", "-H", ldapiUrl_}
          : std::vector<std::string>{command[0], "-x", "-D", bindDn_, "-y", passwordFile_, "-H",
                                     ldapiUrl_};
  // The connection options go between the tool's name and the caller's arguments, so that operands
  // such as a filter or attribute names stay last. On slapd, {"ldapsearch", "-b", X} becomes
  // ldapsearch -Q -Y EXTERNAL -H URL -b X.
  full.insert(full.end(), command.begin() + 1, command.end());
  return RunTool(full, input);
}

std::string PrivateServer::Entries(const std::string& baseDn) const {
  // Only standard output is kept: a search that fails shows up as missing text, not as an error.
  return AsManager({"ldapsearch", "-LLL", "-o", "ldif-wrap=no", "-b", baseDn}).out;
}

std::vector<std::string> PrivateServer::AclValues(const std::string& dn) const {
  // Without wrapping each value takes one line, so the loop below need not join continuation
  // lines.
  const RunResult search =
      AsManager({"ldapsearch", "-LLL", "-o", "ldif-wrap=no", "-b", dn, "-s", "base", "ACL"});
  std::vector<std::string> values;
  std::istringstream lines(search.out);
  std::string line;
  while (std::getline(lines, line)) {
    // The colon keeps out longer attribute names that begin with acl, while "acl::", which marks a
    // base64 value, still passes. Case is ignored, as attribute names have none.
    if (line.size() < 4 || strncasecmp(line.c_str(), "acl:", 4) != 0) continue;
    berval type{0, nullptr};
    berval value{0, nullptr};
    int freeValue = 0;
    // The parser works inside line, which is why it gets writable data, and decodes base64. Given
    // freeValue, it may return parts that point into line.
    if (ldif_parse_line2(line.data(), &type, &value, &freeValue) != 0) continue;
    // Copied with its length before line is reused, since a decoded value may contain zero bytes.
    values.emplace_back(value.bv_val == nullptr ? "" : value.bv_val, value.bv_len);
    if (freeValue != 0) ber_memfree(value.bv_val);
  }
  return values;
}

}  // namespace larkspur::testing
