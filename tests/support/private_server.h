#pragma once

#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/run_larkspur.h"

namespace larkspur::testing {

/// The directory servers the tests run: slapd (scripts/slapd.sh) and 389 Directory Server
/// (scripts/ds389.sh).
enum class ServerKind { Slapd, Ds389 };

/// The kinds in the order the suites run them.
inline constexpr ServerKind kServerKinds[] = {ServerKind::Slapd, ServerKind::Ds389};

/// "slapd" or "389", as in test names and messages.
const char* ServerKindName(ServerKind kind);

/// The server the end-to-end suite's server pass runs on: 389 when LARKSPUR_TEST_SERVER is
/// 389 (the test command's e2e-389 pass), else slapd.
ServerKind TestServerKind();

/// How a private server starts (its script's start); empty fields take the script's defaults.
/// Servers that replicate each other (serverId, peers) are slapd's only.
struct ServerOptions {
  std::vector<std::string> suffixes;   // one database each; none: the test trees' suffixes
  std::vector<std::string> loadFiles;  // server LDIF files that slapadd loads before the start
  bool noSync = true;                  // the databases skip the flush to disk on each write
  bool defaultIndexes = false;         // only the indexes a fresh Debian slapd has
  int port = 0;                        // the loopback port; 0: a free one the script finds
  int serverId = 0;                    // with peers: this server's ID, 1 to 4095
  std::vector<std::string> peers;      // providers this server replicates both ways with
  std::string replicaOf;               // the provider this read-only replica copies
  std::string passwordFile;            // the manager's password; servers that replicate share it
};

/// A private directory server of the kind given in a scratch folder of its own, stopped and
/// removed with the object, and stopped by the script's watchdog when the process that started
/// it ends.
class PrivateServer {
 public:
  explicit PrivateServer(ServerKind kind = TestServerKind());
  ~PrivateServer();
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;

  /// Makes the server and starts it; false with error filled when that fails.
  bool Start(const ServerOptions& options, std::string* error);
  /// Stops it (SIGTERM, then SIGKILL); true when it was not running.
  bool Stop(std::string* error);
  /// Starts it again on the same databases and port, stopping it first when it runs.
  bool Restart(std::string* error);
  /// Kills it at once (SIGKILL), as a server that dies in the middle of a run.
  bool Kill(std::string* error);
  /// Adds the entries of ldif, a tree file's text made server LDIF unless convert is false.
  bool Load(std::string_view ldif, std::string* error, bool convert = true);
  /// Deletes every entry of every database; the server runs on.
  bool Wipe(std::string* error);

  /// Returns what ldapsearch -LLL -o ldif-wrap=no -b baseDn prints, as the manager.
  std::string Entries(const std::string& baseDn) const;
  /// Returns the ACL values of the entry dn, in the server's order (none when it has none).
  std::vector<std::string> AclValues(const std::string& dn) const;
  /// Runs the ldap tool command[0] with the rest of command over the socket as the manager
  /// (SASL EXTERNAL on slapd, a simple bind on 389), input on its standard input.
  RunResult AsManager(const std::vector<std::string>& command, std::string_view input = {}) const;

  const std::string& LdapiUrl() const { return ldapiUrl_; }
  const std::string& LdapUrl() const { return ldapUrl_; }
  int Port() const { return port_; }
  const std::string& BindDn() const { return bindDn_; }
  const std::string& PasswordFile() const { return passwordFile_; }
  /// The identity that may read everything and change nothing (slapd's only; empty on 389).
  const std::string& ReaderDn() const { return readerDn_; }
  const std::string& ReaderPasswordFile() const { return readerPasswordFile_; }
  /// The server's folder (its env file, log and databases).
  const std::string& Dir() const { return dir_; }
  ServerKind Kind() const { return kind_; }
  /// The server's process number when it last started.
  int Pid() const { return pid_; }

 private:
  bool RunScript(const std::vector<std::string>& args, std::string* error);
  bool ReadEnv(std::string* error);

  ServerKind kind_;
  ScratchDir home_;   // the server's folder and the files the calls pass to tools
  std::string dir_;   // the server's folder, inside home_
  bool made_ = false; // Start made the server's folder
  int owner_ = getpid();  // the process that made this object
  std::string ldapiUrl_;
  std::string ldapUrl_;
  int port_ = 0;
  std::string bindDn_;
  std::string passwordFile_;
  std::string readerDn_;
  std::string readerPasswordFile_;
  int pid_ = 0;  // the server's process number when it last started
};

/// Runs command (command[0] looked up in PATH) with input on its standard input, the ldap
/// tools' configuration files and LDAP* variables ignored; times out after 60 seconds.
RunResult RunTool(const std::vector<std::string>& command, std::string_view input = {});

/// Returns a loopback TCP port that was free a moment ago, for servers that must know each
/// other's port before they start; 0 when none could be had.
int FreeLoopbackPort();

}  // namespace larkspur::testing
