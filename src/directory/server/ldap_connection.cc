#include "directory/server/ldap_connection.h"

#include <fcntl.h>
#include <ldap.h>
#include <sys/prctl.h>
#include <sys/socket.h>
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
  // Without blocking: a FIFO or a device is refused at once below, not waited on.
  if (!file.Open(&SystemDisk(), path, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK)) {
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

std::string Seconds(std::chrono::seconds limit) { return std::to_string(limit.count()) + " s"; }

// libldap reads its settings files once, on its first call: the system ldap.conf, ldaprc and
// .ldaprc in the home folder, and ldaprc in the current folder, which anyone who may write there
// could plant (and turn certificate checks off with). The first call is made from the home
// folder (or from / without one), so that the last file is the home folder's again.
bool StartLibraryAwayFromHere(std::string* cause) {
  const int here = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (here < 0) {
    *cause = std::string("cannot open the current folder: ") + std::strerror(errno);
    return false;
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/' || chdir(home) != 0) {
    if (chdir("/") != 0) {
      close(here);
      *cause = std::string("cannot leave the current folder: ") + std::strerror(errno);
      return false;
    }
  }
  int version = 0;
  ldap_get_option(nullptr, LDAP_OPT_PROTOCOL_VERSION, &version);
  const bool back = fchdir(here) == 0;
  const int error = errno;
  close(here);
  if (!back) *cause = std::string("cannot return to the current folder: ") + std::strerror(error);
  return back;
}

std::string Diagnostic(LDAP* ld) {
  char* text = nullptr;
  if (ld == nullptr || ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &text) != LDAP_OPT_SUCCESS ||
      text == nullptr) {
    return std::string();
  }
  std::string diagnostic(text);
  ldap_memfree(text);
  return diagnostic;
}

// The ldapi:// form of a raw socket path: each slash of the path written %2F.
std::string LdapiHint(std::string_view path) {
  std::string encoded;
  for (char c : path) {
    if (c == '/') encoded += "%2F";
    else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) encoded += c;
  }
  return " (a socket path is written with each / as %2F: ldapi://" + encoded + ")";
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
    // A socket path written as it is reads as a DN after the first slash.
    if (EqualsNoCase(scheme, "ldapi") && slash == 0) *cause += LdapiHint(rest);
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

LdapConnection::LdapConnection(LdapSettings settings)
    : settings_(std::move(settings)), callbacks_(std::make_unique<ldap_conncb>()) {
  callbacks_->lc_add = &LdapConnection::SocketOpened;
  callbacks_->lc_del = &LdapConnection::SocketClosing;
  callbacks_->lc_arg = this;
}

LdapConnection::~LdapConnection() { Drop(); }

void LdapConnection::Drop() {
  if (ld_ != nullptr) {
    ldap_unbind_ext_s(ld_, nullptr, nullptr);
    ++generation_;
  }
  ld_ = nullptr;
  guard_.Watch(-1);
}

int LdapConnection::SocketOpened(LDAP*, Sockbuf* sb, LDAPURLDesc*, sockaddr*,
                                 ldap_conncb* callbacks) {
  auto* connection = static_cast<LdapConnection*>(callbacks->lc_arg);
  int fd = -1;
  ber_sockbuf_ctrl(sb, LBER_SB_OPT_GET_FD, &fd);
  // A write to a server that reads nothing gives up as a read does; a message that claims
  // more than the largest one the client reads is refused before anything is allocated for it.
  timeval send{kNetworkTimeout.count(), 0};
  if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof send);
  ber_len_t largest = kLargestMessage;
  ber_sockbuf_ctrl(sb, LBER_SB_OPT_SET_MAX_INCOMING, &largest);
  connection->guard_.Watch(fd);
  return 0;
}

void LdapConnection::SocketClosing(LDAP*, Sockbuf*, ldap_conncb* callbacks) {
  static_cast<LdapConnection*>(callbacks->lc_arg)->guard_.Watch(-1);
}

bool LdapConnection::Connect(std::string* cause) {
  Drop();
  // Once: libldap reads its files only on its first call, and a reconnect in the middle of a
  // run leaves the current folder alone.
  if (!libraryStarted_ && !StartLibraryAwayFromHere(cause)) return false;
  libraryStarted_ = true;
  // While a bind password is in use the process holds it, and after the bind libldap's freed
  // buffers may still: a core image of the run could show it, so none is made.
  if (!settings_.bindDn.empty()) prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  if (!Open(cause) || !Bind(cause)) {
    Drop();
    return false;
  }
  ReadAhead();
  return true;
}

void LdapConnection::ReadAhead() {
  // Answers come as many small messages (a search's entries): liblber's read-ahead layer, put
  // between the socket and whatever is above it (TLS), reads what has come in large pieces, so
  // that a message costs no system calls of its own. Without it each message takes a wait and
  // two reads.
  Sockbuf* sb = nullptr;
  if (ldap_get_option(ld_, LDAP_OPT_SOCKBUF, &sb) != LDAP_OPT_SUCCESS || sb == nullptr) return;
  ber_sockbuf_add_io(sb, &ber_sockbuf_io_readahead, LBER_SBIOD_LEVEL_PROVIDER, nullptr);
}

std::string LdapConnection::Lost(const std::string& during, int rc) {
  const std::string fired = guard_.Fired();
  if (!fired.empty()) return fired;
  const std::string diagnostic = Diagnostic(ld_);
  return during + ": " + LdapError(rc) + (diagnostic.empty() ? "" : " (" + diagnostic + ")");
}

// Makes the connection, TLS included, within the network timeout.
bool LdapConnection::Open(std::string* cause) {
  LDAP* ld = nullptr;
  int rc = ldap_initialize(&ld, settings_.url.c_str());
  if (rc != LDAP_SUCCESS || ld == nullptr) {
    *cause = "malformed LDAP URL";
    return false;
  }
  ld_ = ld;
  const int version = LDAP_VERSION3;
  timeval network{kNetworkTimeout.count(), 0};
  timeval operation{kOperationTimeout.count(), 0};
  ldap_set_option(ld_, LDAP_OPT_PROTOCOL_VERSION, &version);
  // A referral could send the bind's secret, or a change, to a server nobody chose.
  ldap_set_option(ld_, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  ldap_set_option(ld_, LDAP_OPT_RESTART, LDAP_OPT_ON);
  ldap_set_option(ld_, LDAP_OPT_NETWORK_TIMEOUT, &network);
  ldap_set_option(ld_, LDAP_OPT_TIMEOUT, &operation);
  ldap_set_option(ld_, LDAP_OPT_CONNECT_CB, callbacks_.get());
  const bool tlsFirst = EqualsNoCase(SchemeOf(settings_.url), "ldaps");
  const bool startTls = settings_.startTls && EqualsNoCase(SchemeOf(settings_.url), "ldap");
  ArmedDeadline deadline(&guard_, kNetworkTimeout,
                         std::string(tlsFirst ? "the TLS handshake" : "connecting") +
                             " took longer than " + Seconds(kNetworkTimeout),
                         true);
  rc = ldap_connect(ld_);
  if (rc != LDAP_SUCCESS) {
    // libldap leaves a diagnostic only when the handshake itself failed.
    const bool tlsFailed = tlsFirst && (rc == LDAP_CONNECT_ERROR || !Diagnostic(ld_).empty());
    *cause = Lost(tlsFailed ? "TLS failed" : "the server is unreachable (cannot connect)", rc);
    return false;
  }
  if (startTls) {
    guard_.Arm(kNetworkTimeout, "StartTLS took longer than " + Seconds(kNetworkTimeout), true);
    rc = ldap_start_tls_s(ld_, nullptr, nullptr);
    if (rc != LDAP_SUCCESS) {
      *cause = Lost("StartTLS failed", rc);
      return false;
    }
  }
  return true;
}

bool LdapConnection::BindWithPassword(std::string* cause) {
  Secret secret;
  if (!ReadPassword(settings_.passwordFile, &secret, cause)) return false;
  berval password{secret.Size(), secret.Data()};
  const int rc = ldap_sasl_bind_s(ld_, settings_.bindDn.c_str(), LDAP_SASL_SIMPLE, &password,
                                  nullptr, nullptr, nullptr);
  secret.Wipe();
  if (rc != LDAP_SUCCESS) {
    *cause = IsConnectionLoss(rc) ? Lost("connection lost during the bind", rc)
                                  : "bind as " + settings_.bindDn + " refused: " + LdapError(rc);
    return false;
  }
  return true;
}

bool LdapConnection::Bind(std::string* cause) {
  ArmedDeadline deadline(&guard_, kOperationTimeout,
                         "no answer to the bind within " + Seconds(kOperationTimeout), true);
  if (!settings_.bindDn.empty()) return BindWithPassword(cause);
  int rc = LDAP_SUCCESS;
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
      *cause = IsConnectionLoss(rc) ? Lost("connection lost during the bind", rc)
                                    : "SASL EXTERNAL bind refused: " + LdapError(rc);
      return false;
    }
    return true;
  }
  berval empty{0, nullptr};
  rc = ldap_sasl_bind_s(ld_, "", LDAP_SASL_SIMPLE, &empty, nullptr, nullptr, nullptr);
  if (rc != LDAP_SUCCESS) {
    *cause = IsConnectionLoss(rc) ? Lost("connection lost during the bind", rc)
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
