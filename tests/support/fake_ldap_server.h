#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

typedef struct berelement BerElement;

namespace larkspur::testing {

/// One entry of the fake server's tree.
struct FakeEntry {
  std::string dn;
  std::vector<std::string> classes;
  std::vector<std::string> acl;
};

/// How the fake server misbehaves.
enum class FakeLdapMode {
  Plain,            // answers as a small server holding the fake tree would
  RepeatedCookie,   // every page of a subtree search comes with the same cookie again
  FreshCookies,     // every page of a subtree search brings the same entries, a new cookie
  OversizedPage,    // one page of a subtree search brings 200,000 entries
  OutsideBase,      // a subtree search below ou=Sales,o=Acme also brings cn=Secret,o=Other
  CutMessage,       // the first entry of a subtree search stops 8 bytes in, then silence
  HugeHeader,       // the first entry of a subtree search claims 2 GiB, then silence
  SilentTls,        // accepts the connection and never answers (a TLS handshake that stalls)
  SilentStartTls,   // accepts StartTLS, then never answers
  BadAclValue,      // one entry holds an ACL value of three fields
  Collision,        // the tree also holds an entry named by extraName below ou=Sales,o=Acme
  DropAfterSearch,  // closes each connection after its first subtree search
  SilentModify,     // takes the first modification and never answers it
  InvalidUtf8,      // the tree also holds cn=Caf\xE9,ou=Sales,o=Acme, a name not in UTF-8
  NoAclClass,       // the schema has the ACL attribute but not the auxiliary class
  NoWriteAccess,    // refuses every modification: insufficient access
  ClassViolation,   // refuses every modification: object class violation, with a text
  // Holds the answers to modifications until two have come on their connection, then sends
  // them last first; a modification of cn=Jane is refused (no such object), the others are
  // applied to its tree.
  ReversedModify,
  // Takes three modifications without answering them, applies the first alone, then closes
  // every connection that took one; from then on every read of cn=Jane closes its connection.
  CutModify,
  // Answers modifications as Plain does (success, nothing applied), but on the connection that
  // bound first (second): there each is applied and not answered, and the connection is closed
  // at its second modification.
  CutFirstConnectionModify,
  CutSecondConnectionModify,
};

/// A hand-written LDAP responder on a loopback port, for tests of a client that a broken or
/// hostile server must not lead astray. It holds o=Acme with Admin, Sales, Bob and Jane (Bob's
/// ACL names Admin), takes any bind, answers searches by base and scope alone (the client
/// checks names itself) and takes modifications without changing anything, unless its mode
/// says otherwise. It stops with the object, and at the latest after two minutes.
class FakeLdapServer {
 public:
  explicit FakeLdapServer(FakeLdapMode mode, std::string extraName = {});
  ~FakeLdapServer();
  FakeLdapServer(const FakeLdapServer&) = delete;
  FakeLdapServer& operator=(const FakeLdapServer&) = delete;

  /// Listens on a free loopback port; false with error filled when it cannot.
  bool Start(std::string* error);
  /// ldap://127.0.0.1:port (ldaps:// with tls).
  std::string Url(bool tls = false) const;
  /// The DNs of the modifications it was sent, in order.
  std::vector<std::string> Modified();
  /// The binds it was sent (connections that bound).
  int Binds() const { return binds_; }

 private:
  void Serve();
  void Talk(int fd);
  bool Answer(int fd, int id, const std::string& base, int scope, int sizeLimit);
  /// Takes one modification (its message already read into ber); false when the connection is
  /// to end.
  /// bound counts the binds up to the connection's own (0 before it bound).
  bool TakeModify(int fd, int bound, int id, const std::string& dn, BerElement* ber,
                  std::vector<std::pair<int, int>>* held);
  /// Applies a modification to the fake tree.
  void Apply(const std::string& dn, BerElement* ber);

  FakeLdapMode mode_;
  std::string extraName_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> binds_{0};
  std::atomic<int> pages_{0};  // the pages of subtree searches answered
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::thread> talks_;
  std::vector<std::string> modified_;
  std::vector<int> modifyFds_;  // CutModify: the connections that took a modification
  std::vector<FakeEntry> tree_;  // what it holds, changed by the modes that apply changes
};

}  // namespace larkspur::testing
