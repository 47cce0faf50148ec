#include "directory/server/ldap_connection.h"

#include <fcntl.h>
#include <ldap.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string.h>
#include <vector>

#include "directory/rules/tree_compare.h"
#include "pc/disk_interface.h"

namespace larkspur {
namespace {

// A server that does not connect, or answer an operation, within these is taken as lost.
constexpr int kNetworkTimeoutSeconds = 10;
constexpr int kOperationTimeoutSeconds = 30;
// A bind password is one line of a small file.
constexpr std::size_t kLongestPasswordFile = 4096;

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string LdapError(int rc) { return ldap_err2string(rc); }

// A secret kept in memory only as long as the bind needs it, and wiped after.
class Secret {
 public:
  ~Secret() { Wipe(); }
  char* Data() { return bytes_.data(); }
  std::size_t Size() const { return size_; }
  std::vector<char>& Bytes() { return bytes_; }
  void SetSize(std::size_t size) { size_ = size; }
  void Wipe() {
    if (!bytes_.empty()) explicit_bzero(bytes_.data(), bytes_.size());
    size_ = 0;
  }

 private:
  std::vector<char> bytes_ = std::vector<char>(kLongestPasswordFile + 1);
  std::size_t size_ = 0;
};

// Reads the first line of the password file. The file must be a regular file of the user who
// runs the client (or root's), which nobody else may read.
bool ReadPassword(const std::string& path, Secret* secret, std::string* cause) {
  FileHandle file;
  if (!file.Open(&SystemDisk(), path, O_RDONLY | O_NOFOLLOW | O_NOCTTY)) {
    *cause = "cannot open the password file " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  bool ok = file.Stat(&st);
  if (ok && !S_ISREG(st.st_mode)) {
    *cause = "the password file " + path + " is not a regular file";
    ok = false;
  } else if (ok && (st.st_mode & 0077) != 0) {
    *cause = "the password file " + path + " may be read or changed by others than its owner";
    ok = false;
  } else if (ok && st.st_uid != geteuid() && st.st_uid != 0) {
    *cause = "the password file " + path + " belongs to another user";
    ok = false;
  }
  std::size_t size = 0;
  while (ok && size < kLongestPasswordFile + 1) {
    const ssize_t n = file.Disk()->Read(file.Fd(), secret->Data() + size,
                                        kLongestPasswordFile + 1 - size, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *cause = "cannot read the password file " + path + ": " + std::strerror(errno);
      ok = false;
    }
    if (n <= 0) break;
    size += static_cast<std::size_t>(n);
  }
  file.Close();
  if (ok && size > kLongestPasswordFile) {
    *cause = "the password file " + path + " is too long for one password";
    ok = false;
  }
  std::size_t end = 0;
  while (ok && end < size && secret->Data()[end] != '\n' && secret->Data()[end] != '\r') ++end;
  if (ok && end == 0) {
    *cause = "the password file " + path + " holds no password on its first line";
    ok = false;
  }
  secret->SetSize(ok ? end : 0);
  if (!ok) secret->Wipe();
  return ok;
}

std::string_view SchemeOf(std::string_view url) {
  const std::size_t colon = url.find("://");
  return colon == std::string_view::npos ? std::string_view() : url.substr(0, colon);
}

}  // namespace

bool IsUsableLdapUrl(std::string_view url, std::string* cause) {
  const std::string_view scheme = SchemeOf(url);
  if (!EqualsNoCase(scheme, "ldap") && !EqualsNoCase(scheme, "ldaps") &&
      !EqualsNoCase(scheme, "ldapi")) {
    *cause = "not an ldap://, ldaps:// or ldapi:// URL";
    return false;
  }
  // The URL names a server and nothing else: no DN, attributes, scope, filter or extensions.
  const std::string_view rest = url.substr(scheme.size() + 3);
  const std::size_t slash = rest.find('/');
  if (slash != std::string_view::npos && slash + 1 != rest.size()) {
    *cause = "the URL holds more than the server's address";
    return false;
  }
  if (rest.find_first_of(" ?#\t\r\n") != std::string_view::npos) {
    *cause = "the URL holds more than the server's address";
    return false;
  }
  for (char c : rest) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      *cause = "the URL holds a control character";
      return false;
    }
  }
  LDAPURLDesc* desc = nullptr;
  const std::string text(url);
  const int rc = ldap_url_parse(text.c_str(), &desc);
  if (desc != nullptr) ldap_free_urldesc(desc);
  if (rc != LDAP_URL_SUCCESS) {
    *cause = "malformed LDAP URL";
    return false;
  }
  if (!EqualsNoCase(scheme, "ldapi") && (rest.empty() || rest[0] == '/' || rest[0] == ':')) {
    *cause = "the URL names no server";
    return false;
  }
  return true;
}

bool LdapSettingsFromEnvironment(const std::string& url, LdapSettings* settings,
                                 std::string* error) {
  settings->url = url;
  settings->bindDn = Setting("LARKSPUR_BIND_DN");
  settings->passwordFile = Setting("LARKSPUR_BIND_PASSWORD_FILE");
  const std::string startTls = Setting("LARKSPUR_STARTTLS");
  settings->aclAttribute = Setting("LARKSPUR_ACL_ATTRIBUTE");
  if (settings->aclAttribute.empty()) settings->aclAttribute = "ACL";
  if (startTls != "" && startTls != "0" && startTls != "1") {
    *error = "LARKSPUR_STARTTLS must be 1 or 0";
    return false;
  }
  settings->startTls = startTls == "1";
  if (!settings->bindDn.empty() && settings->passwordFile.empty()) {
    *error = "LARKSPUR_BIND_DN is set, but LARKSPUR_BIND_PASSWORD_FILE names no password file";
    return false;
  }
  // An attribute description: letters, digits and hyphens, or a numeric OID; it goes into
  // filters and modifications as it is.
  bool descriptor = !settings->aclAttribute.empty();
  for (char c : settings->aclAttribute) {
    descriptor = descriptor && (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.');
  }
  if (!descriptor) {
    *error = "LARKSPUR_ACL_ATTRIBUTE is not an attribute name";
    return false;
  }
  return true;
}

LdapConnection::~LdapConnection() { Drop(); }

void LdapConnection::Drop() {
  if (ld_ != nullptr) ldap_unbind_ext_s(ld_, nullptr, nullptr);
  ld_ = nullptr;
}

bool LdapConnection::Connect(std::string* cause) {
  Drop();
  LDAP* ld = nullptr;
  int rc = ldap_initialize(&ld, settings_.url.c_str());
  if (rc != LDAP_SUCCESS || ld == nullptr) {
    *cause = "malformed LDAP URL";
    return false;
  }
  ld_ = ld;
  const int version = LDAP_VERSION3;
  timeval network{kNetworkTimeoutSeconds, 0};
  timeval operation{kOperationTimeoutSeconds, 0};
  ldap_set_option(ld_, LDAP_OPT_PROTOCOL_VERSION, &version);
  // A referral could send the bind's secret, or a change, to a server nobody chose.
  ldap_set_option(ld_, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  ldap_set_option(ld_, LDAP_OPT_RESTART, LDAP_OPT_ON);
  ldap_set_option(ld_, LDAP_OPT_NETWORK_TIMEOUT, &network);
  ldap_set_option(ld_, LDAP_OPT_TIMEOUT, &operation);
  if (settings_.startTls && EqualsNoCase(SchemeOf(settings_.url), "ldap")) {
    rc = ldap_start_tls_s(ld_, nullptr, nullptr);
    if (rc != LDAP_SUCCESS) {
      *cause = "StartTLS failed: " + LdapError(rc);
      Drop();
      return false;
    }
  }
  if (!Bind(cause)) {
    Drop();
    return false;
  }
  return true;
}

bool LdapConnection::Bind(std::string* cause) {
  berval empty{0, nullptr};
  int rc = LDAP_SUCCESS;
  if (!settings_.bindDn.empty()) {
    Secret secret;
    if (!ReadPassword(settings_.passwordFile, &secret, cause)) return false;
    berval password{secret.Size(), secret.Data()};
    rc = ldap_sasl_bind_s(ld_, settings_.bindDn.c_str(), LDAP_SASL_SIMPLE, &password, nullptr,
                          nullptr, nullptr);
    secret.Wipe();
    if (rc != LDAP_SUCCESS) {
      *cause = "bind as " + settings_.bindDn + " refused: " + LdapError(rc);
      return false;
    }
    return true;
  }
  if (EqualsNoCase(SchemeOf(settings_.url), "ldapi")) {
    // EXTERNAL: the identity is the one the socket gives the server; the answer to its empty
    // challenge is empty too (no other identity asked for).
    rc = ldap_sasl_bind_s(ld_, nullptr, "EXTERNAL", nullptr, nullptr, nullptr, nullptr);
    char nothing[] = "";
    berval response{0, nothing};
    for (int step = 0; rc == LDAP_SASL_BIND_IN_PROGRESS && step < 2; ++step) {
      rc = ldap_sasl_bind_s(ld_, nullptr, "EXTERNAL", &response, nullptr, nullptr, nullptr);
    }
    if (rc != LDAP_SUCCESS) {
      *cause = "SASL EXTERNAL bind refused: " + LdapError(rc);
      return false;
    }
    return true;
  }
  rc = ldap_sasl_bind_s(ld_, "", LDAP_SASL_SIMPLE, &empty, nullptr, nullptr, nullptr);
  if (rc != LDAP_SUCCESS) {
    *cause = IsConnectionLoss(rc) ? "cannot connect: " + LdapError(rc)
                                  : "anonymous bind refused: " + LdapError(rc);
    return false;
  }
  return true;
}

bool IsConnectionLoss(int ldapResult) {
  return ldapResult == LDAP_SERVER_DOWN || ldapResult == LDAP_TIMEOUT ||
         ldapResult == LDAP_CONNECT_ERROR || ldapResult == LDAP_UNAVAILABLE ||
         ldapResult == LDAP_BUSY;
}

NWDSCCODE CodeOfLdapResult(int ldapResult, bool removal) {
  switch (ldapResult) {
    case LDAP_SUCCESS:
      return SUCCESSFUL;
    case LDAP_NO_SUCH_OBJECT:
      return ERR_NO_SUCH_ENTRY;
    case LDAP_NO_SUCH_ATTRIBUTE:
      return removal ? ERR_NO_SUCH_VALUE : ERR_NO_SUCH_ATTRIBUTE;
    case LDAP_UNDEFINED_TYPE:
      return ERR_NO_SUCH_ATTRIBUTE;
    case LDAP_TYPE_OR_VALUE_EXISTS:
      return ERR_DUPLICATE_VALUE;
    case LDAP_INSUFFICIENT_ACCESS:
    case LDAP_INAPPROPRIATE_AUTH:
    case LDAP_INVALID_CREDENTIALS:
    case LDAP_STRONG_AUTH_REQUIRED:
    case LDAP_CONFIDENTIALITY_REQUIRED:
      return ERR_NO_ACCESS;
    case LDAP_REFERRAL:
    case LDAP_PARTIAL_RESULTS:
      return ERR_NO_REFERRALS;
    case LDAP_NO_MEMORY:
      return ERR_NOT_ENOUGH_MEMORY;
    case LDAP_INVALID_SYNTAX:
    case LDAP_INVALID_DN_SYNTAX:
      return ERR_BAD_SYNTAX;
    default:
      return IsConnectionLoss(ldapResult) ? ERR_TRANSPORT_FAILURE : ERR_FATAL;
  }
}

}  // namespace larkspur
