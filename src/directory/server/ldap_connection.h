#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "directory/nwds_codes.h"
#include "directory/server/deadline_guard.h"

typedef struct ldap LDAP;
typedef struct sockbuf Sockbuf;
typedef struct ldap_url_desc LDAPURLDesc;
struct sockaddr;
struct ldap_conncb;

namespace larkspur {

/// How the client reaches and binds to a directory server.
struct LdapSettings {
  std::string url;           // ldap://host[:port], ldaps://host[:port] or ldapi://socket
  std::string bindDn;        // empty: SASL EXTERNAL on ldapi://, else an anonymous bind
  std::string passwordFile;  // its first line is the bind password
  bool startTls = false;     // StartTLS is required on ldap:// before the bind
  std::string aclAttribute;  // the attribute that holds the ACL values
};

/// Reads the settings of the server at url from the client's environment variables. Returns
/// false with a one-line cause when one of them is not usable.
bool LdapSettingsFromEnvironment(const std::string& url, LdapSettings* settings,
                                 std::string* error);

/// Returns true when url is an LDAP URL this client takes: ldap, ldaps or ldapi, with nothing
/// after the host part; else false with the cause.
bool IsUsableLdapUrl(std::string_view url, std::string* cause);

/// A server that does not connect (TLS included) within the first, or answer an operation
/// within the second, is taken as lost.
inline constexpr std::chrono::seconds kNetworkTimeout{10};
inline constexpr std::chrono::seconds kOperationTimeout{30};
/// The largest message of an answer the client reads (one entry with its values).
inline constexpr std::size_t kLargestMessage = 16u << 20;

/// One bound connection to a directory server; it lets the connection go when it is destroyed.
class LdapConnection {
 public:
  explicit LdapConnection(LdapSettings settings);
  ~LdapConnection();
  LdapConnection(const LdapConnection&) = delete;
  LdapConnection& operator=(const LdapConnection&) = delete;

  /// Connects and binds, with network and operation timeouts set; a connection already there is
  /// let go first. Returns false with the cause when the server cannot be reached, TLS or the
  /// bind is refused, or the password file is not fit to hold a secret.
  bool Connect(std::string* cause);
  /// Returns the connection's handle, or null when it is not connected.
  LDAP* Handle() const { return ld_; }
  /// Returns the settings the connection was made with.
  const LdapSettings& Settings() const { return settings_; }
  /// Lets the connection go (unbind); safe when there is none.
  void Drop();
  /// Counts the connections let go: a message id is of use only while this stays what it was
  /// when the request was sent.
  std::uint64_t Generation() const { return generation_; }
  /// The guard that bounds every wait on the connection.
  DeadlineGuard& Guard() { return guard_; }

 private:
  bool Open(std::string* cause);
  bool Bind(std::string* cause);
  bool BindWithPassword(std::string* cause);
  void ReadAhead();
  std::string Lost(const std::string& during, int rc);
  static int SocketOpened(LDAP* ld, Sockbuf* sb, LDAPURLDesc* server, sockaddr* address,
                          ldap_conncb* callbacks);
  static void SocketClosing(LDAP* ld, Sockbuf* sb, ldap_conncb* callbacks);

  LdapSettings settings_;
  LDAP* ld_ = nullptr;
  DeadlineGuard guard_;
  std::unique_ptr<ldap_conncb> callbacks_;  // libldap keeps a pointer to it
  bool libraryStarted_ = false;  // libldap has read its settings files
  std::uint64_t generation_ = 0;  // connections let go so far
};

/// Returns true when an LDAP result code means the connection was lost or the server stopped
/// answering in time.
bool IsConnectionLoss(int ldapResult);

/// Returns the completion code of an LDAP result; removal tells a missing value on a removal
/// (ERR_NO_SUCH_VALUE) from a missing attribute (ERR_NO_SUCH_ATTRIBUTE).
NWDSCCODE CodeOfLdapResult(int ldapResult, bool removal);

}  // namespace larkspur
