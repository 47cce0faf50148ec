#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "directory/nwds_codes.h"

typedef struct ldap LDAP;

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

/// One bound connection to a directory server; it lets the connection go when it is destroyed.
class LdapConnection {
 public:
  explicit LdapConnection(LdapSettings settings) : settings_(std::move(settings)) {}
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

 private:
  bool Bind(std::string* cause);

  LdapSettings settings_;
  LDAP* ld_ = nullptr;
};

/// Returns true when an LDAP result code means the connection was lost or the server stopped
/// answering in time.
bool IsConnectionLoss(int ldapResult);

/// Returns the completion code of an LDAP result; removal tells a missing value on a removal
/// (ERR_NO_SUCH_VALUE) from a missing attribute (ERR_NO_SUCH_ATTRIBUTE).
NWDSCCODE CodeOfLdapResult(int ldapResult, bool removal);

}  // namespace larkspur
