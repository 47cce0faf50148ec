/*
 * Plays an LDAP server on a loopback port, with a small tree in memory and a mode that selects one
 * way to misbehave. Start opens the port and a thread that accepts connections; each connection
 * then gets its own thread, which reads one request at a time and answers it from the tree. The
 * tree, the list of modified names and the list of connection threads are shared under one mutex,
 * which is released before entries are sent. Every wait is cut into steps of 100 ms, so setting
 * the stop flag ends all threads soon.
 */
#include "support/fake_ldap_server.h"

#include <arpa/inet.h>
#include <lber.h>
#include <ldap.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

namespace larkspur::testing {
namespace {

// The fake gives up on everything after this long, whatever a test does.
constexpr auto kLongestLife = std::chrono::seconds(120);

// Builds the five entries that each mode starts from, then adds what the mode needs. An ACL value
// has four parts split by '#', as in 2#entry#cn=Bob,ou=Sales,o=Acme#Full Name.
std::vector<FakeEntry> TreeOf(FakeLdapMode mode, const std::string& extraName) {
  const std::string holder = "larkspurAclHolder";
  std::vector<FakeEntry> tree = {
      {"o=Acme", {"top", "organization"}, {}},
      {"cn=Admin,o=Acme", {"top", "inetOrgPerson"}, {}},
      {"ou=Sales,o=Acme", {"top", "organizationalUnit"}, {}},
      {"cn=Bob,ou=Sales,o=Acme",
       {"top", "inetOrgPerson", holder},
       {"31#entry#cn=Admin,o=Acme#[Entry Rights]", "2#entry#cn=Bob,ou=Sales,o=Acme#Full Name"}},
      {"cn=Jane,ou=Sales,o=Acme", {"top", "inetOrgPerson"}, {}},
  };
  if (mode == FakeLdapMode::BadAclValue) {
    // Goes in between Bob and Jane, so a reader meets a good entry on either side of it. Its first
    // value lacks the fourth part, the second is whole.
    tree.insert(tree.begin() + 4, FakeEntry{"cn=Three,ou=Sales,o=Acme",
                                            {"top", "inetOrgPerson", holder},
                                            {"2#entry#cn=Bob,ou=Sales,o=Acme",
                                             "3#entry#cn=Admin,o=Acme#Title"}});
  }
  if (mode == FakeLdapMode::InvalidUtf8) {
    tree.push_back(FakeEntry{"cn=Caf\xE9,ou=Sales,o=Acme", {"top", "inetOrgPerson"}, {}});
  }
  if (mode == FakeLdapMode::Collision) {
    tree.push_back(FakeEntry{extraName + ",ou=Sales,o=Acme",
                             {"top", "inetOrgPerson", holder},
                             {"31#entry#cn=Admin,o=Acme#[Entry Rights]"}});
  }
  return tree;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// True when dn lies in the scope of a search below base (plain DNs: no escaped commas).
bool InScope(const std::string& dn, const std::string& base, int scope) {
  // The base ou=Sales,o=Acme has 15 characters and cn=Bob,ou=Sales,o=Acme has 22, so the tail is
  // compared from position 22 - 15 - 1 = 6, its comma included. The comma keeps a name that merely
  // ends in the same letters out. What stands before it, cn=Bob, has no comma, so the entry is
  // also one level below the base.
  const std::string d = Lower(dn), b = Lower(base);
  if (d == b) return scope != LDAP_SCOPE_ONELEVEL;
  if (scope == LDAP_SCOPE_BASE || d.size() <= b.size() + 1) return false;
  if (d.compare(d.size() - b.size() - 1, std::string::npos, "," + b) != 0) return false;
  return scope == LDAP_SCOPE_SUBTREE || d.substr(0, d.size() - b.size() - 1).find(',') == std::string::npos;
}

bool SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // A peer that has gone must give an error here; without MSG_NOSIGNAL the SIGPIPE would end the
    // whole test process. send may also take only a part, hence the loop.
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Sends what ber holds and frees it.
bool SendBer(int fd, BerElement* ber, std::size_t keep = 0) {
  berval* bv = nullptr;
  bool ok = ber_flatten(ber, &bv) == 0;
  // A keep of 0 sends the whole message; any other value cuts it after that many bytes.
  if (ok) ok = SendAll(fd, bv->bv_val, keep == 0 ? bv->bv_len : std::min(keep, bv->bv_len));
  ber_bvfree(bv);
  ber_free(ber, 1);
  return ok;
}

// Encodes one search entry; the caller owns the result, which SendBer frees. Values are written
// with their length, so bytes that are not UTF-8 go out unchanged.
BerElement* EntryMessage(int id, const std::string& dn,
                         const std::vector<std::pair<std::string, std::vector<std::string>>>& attrs) {
  BerElement* ber = ber_alloc_t(LBER_USE_DER);
  ber_printf(ber, "{it{s{", id, static_cast<ber_tag_t>(LDAP_RES_SEARCH_ENTRY), dn.c_str());
  for (const auto& [type, values] : attrs) {
    // An entry without ACL values is sent without the attribute, not with an empty one.
    if (values.empty()) continue;
    ber_printf(ber, "{s[", type.c_str());
    for (const std::string& value : values) ber_printf(ber, "o", value.data(), value.size());
    ber_printf(ber, "]}");
  }
  ber_printf(ber, "}}}");
  return ber;
}

bool SendEntry(int fd, int id, const FakeEntry& e, std::size_t keep = 0) {
  std::string structural;
  for (const std::string& c : e.classes) {
    // The last class that is neither top nor the holder counts as the structural one: for Bob that
    // is inetOrgPerson.
    if (c != "top" && c != "larkspurAclHolder") structural = c;
  }
  return SendBer(fd,
                 EntryMessage(id, e.dn,
                              {{"objectClass", e.classes},
                               {"structuralObjectClass", {structural}},
                               {"ACL", e.acl}}),
                 keep);
}

// The end of a search, with the paged results control carrying cookie.
bool SendDone(int fd, int id, int code, const std::string& cookie) {
  BerElement* value = ber_alloc_t(LBER_USE_DER);
  // The control's value is a BER sequence of its own, a size estimate of 0 and the cookie, so it
  // is encoded first and then placed in the message as a string of bytes. An empty cookie tells
  // the client that no page follows.
  ber_printf(value, "{io}", 0, cookie.data(), cookie.size());
  berval* bv = nullptr;
  ber_flatten(value, &bv);
  ber_free(value, 1);
  BerElement* ber = ber_alloc_t(LBER_USE_DER);
  ber_printf(ber, "{it{ess}t{{sO}}}", id, static_cast<ber_tag_t>(LDAP_RES_SEARCH_RESULT), code, "",
             "", static_cast<ber_tag_t>(LDAP_TAG_CONTROLS), LDAP_CONTROL_PAGEDRESULTS, bv);
  // Freed only now, since the message above was still being built from it.
  ber_bvfree(bv);
  return SendBer(fd, ber);
}

bool SendResult(int fd, int id, ber_tag_t tag, int code = LDAP_SUCCESS, const char* text = "") {
  BerElement* ber = ber_alloc_t(LBER_USE_DER);
  ber_printf(ber, "{it{ess}}", id, tag, code, "", text);
  return SendBer(fd, ber);
}

// Reads one whole message, or gives up when the peer goes, the fake stops, or stop is set.
bool ReadMessage(int fd, const std::atomic<bool>& stop, std::string* message) {
  message->clear();
  auto readSome = [&](std::size_t want) {
    while (want > 0) {
      pollfd p{fd, POLLIN, 0};
      if (stop) return false;
      // Waits at most 100 ms at a time, so a set stop flag is seen even when the peer sends
      // nothing.
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[65536];
      const ssize_t n = read(fd, buffer, std::min(want, sizeof buffer));
      if (n <= 0) return false;
      message->append(buffer, static_cast<std::size_t>(n));
      want -= static_cast<std::size_t>(n);
    }
    return true;
  };
  if (!readSome(2)) return false;
  std::size_t length = static_cast<unsigned char>((*message)[1]);
  // A length byte below 0x80 is the length itself; otherwise its low seven bits say how many
  // length bytes follow. With 0x82 0x01 0x2C there are two, giving 1 * 256 + 44 = 300.
  if (length & 0x80) {
    const std::size_t bytes = length & 0x7F;
    if (bytes > 4 || !readSome(bytes)) return false;
    length = 0;
    for (std::size_t i = 0; i < bytes; ++i) length = length << 8 | static_cast<unsigned char>((*message)[2 + i]);
  }
  // Refuses bodies of 1 MiB and more before reading them.
  return length < (1u << 20) && readSome(length);
}

// Waits, saying nothing, until the peer goes or the fake stops.
void StaySilent(int fd, const std::atomic<bool>& stop) {
  while (!stop) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buffer[4096];
      // What arrives is read and dropped; left unread, it would make poll return at once each
      // time.
      if (read(fd, buffer, sizeof buffer) <= 0) return;
    }
  }
}

// Applies the changes of a modify request (read up to its list of changes) to the entry: values
// of ACL and objectClass added or deleted.
void ApplyModify(BerElement* ber, FakeEntry* entry) {
  ber_len_t length = 0;
  char* last = nullptr;
  for (ber_tag_t tag = ber_first_element(ber, &length, &last); tag != LBER_DEFAULT;
       tag = ber_next_element(ber, &length, last)) {
    ber_int_t op = 0;
    berval type{0, nullptr};
    BerVarray values = nullptr;
    // The type points into the buffer of ber and must not be freed, while the values are allocated
    // and are freed at the end of each turn.
    if (ber_scanf(ber, "{e{m[W]}}", &op, &type, &values) == LBER_ERROR) break;
    const std::string name = Lower(std::string(type.bv_val, type.bv_len));
    // Changes to other attributes leave held null: their values are read and freed but not kept.
    std::vector<std::string>* held = name == "acl"           ? &entry->acl
                                     : name == "objectclass" ? &entry->classes
                                                             : nullptr;
    for (BerVarray value = values; held != nullptr && value != nullptr && value->bv_val != nullptr;
         ++value) {
      const std::string text(value->bv_val, value->bv_len);
      if (op == LDAP_MOD_ADD) {
        held->push_back(text);
      } else {
        held->erase(std::remove(held->begin(), held->end(), text), held->end());
      }
    }
    ber_bvarray_free(values);
  }
}

}  // namespace

// The tree is built from the parameters, which are copied and not moved, so the order of the
// members does not matter.
FakeLdapServer::FakeLdapServer(FakeLdapMode mode, std::string extraName)
    : mode_(mode), extraName_(extraName), tree_(TreeOf(mode, extraName)) {}

// The order matters. Only the accepting thread adds to talks_, so once it is joined the list can
// be walked without the lock. Taking the lock here could block forever, as the connection threads
// need it to finish. The listener is closed last because the accepting thread polls it.
FakeLdapServer::~FakeLdapServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  for (std::thread& talk : talks_) talk.join();
  if (listener_ >= 0) close(listener_);
}

bool FakeLdapServer::Start(std::string* error) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is left at 0, so the system picks a free one and getsockname tells which. On failure
  // the destructor closes the socket.
  socklen_t size = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    *error = std::string("the fake server cannot listen: ") + std::strerror(errno);
    return false;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
  return true;
}

// Valid only after Start has set the port. The flag changes the scheme alone; the server takes
// part in no TLS handshake.
std::string FakeLdapServer::Url(bool tls) const {
  return std::string(tls ? "ldaps" : "ldap") + "://127.0.0.1:" + std::to_string(port_);
}

// Returns a copy made under the lock, since connection threads may be adding names at the same
// time.
std::vector<std::string> FakeLdapServer::Modified() {
  std::lock_guard<std::mutex> lock(mutex_);
  return modified_;
}

void FakeLdapServer::Serve() {
  const auto end = std::chrono::steady_clock::now() + kLongestLife;
  while (!stop_) {
    // Setting the flag, instead of just leaving the loop, also ends the connection threads.
    if (std::chrono::steady_clock::now() > end) stop_ = true;
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    // The thread owns its socket and closes it once Talk returns, so Talk and its helpers may
    // return at any point without closing it.
    talks_.emplace_back([this, fd] {
      Talk(fd);
      close(fd);
    });
  }
}

void FakeLdapServer::Talk(int fd) {
  if (mode_ == FakeLdapMode::SilentTls) return StaySilent(fd, stop_);
  std::string message;
  std::vector<std::pair<int, int>> held;  // the answers held back: message id, code
  int bound = 0;                          // the binds up to this connection's
  while (ReadMessage(fd, stop_, &message)) {
    berval bv{message.size(), message.data()};
    BerElement* ber = ber_init(&bv);
    ber_int_t id = 0;
    ber_len_t length = 0;
    // Opens the message and reads its id; the tag that comes next names the operation.
    ber_scanf(ber, "{i", &id);
    const ber_tag_t op = ber_peek_tag(ber, &length);
    berval base{0, nullptr};
    ber_int_t scope = 0, deref = 0, sizeLimit = 0, timeLimit = 0, typesOnly = 0;
    if (op == LDAP_REQ_SEARCH) {
      // Stops before the filter and the list of attributes, which are ignored: a search returns
      // whatever lies in its scope.
      ber_scanf(ber, "{meeiib", &base, &scope, &deref, &sizeLimit, &timeLimit, &typesOnly);
    } else if (op == LDAP_REQ_MODIFY) {
      ber_scanf(ber, "{m", &base);
    }
    // Copied, because base points into the buffer that goes with ber.
    const std::string baseDn(base.bv_val == nullptr ? "" : base.bv_val, base.bv_len);
    bool goOn = true;
    if (op == LDAP_REQ_MODIFY) goOn = TakeModify(fd, bound, id, baseDn, ber, &held);
    // ber_init read the message into a buffer of its own, which goes with it.
    ber_free(ber, 1);
    if (op == LDAP_REQ_UNBIND || !goOn) return;
    if (op == LDAP_REQ_BIND) {
      // Binds are numbered across all connections, so the number tells TakeModify whether this is
      // the first or the second connection to bind.
      bound = ++binds_;
      if (!SendResult(fd, id, LDAP_RES_BIND)) return;
    } else if (op == LDAP_REQ_EXTENDED) {
      if (!SendResult(fd, id, LDAP_RES_EXTENDED)) return;
      // The client has just been told that TLS may start, and its handshake then meets silence.
      if (mode_ == FakeLdapMode::SilentStartTls) return StaySilent(fd, stop_);
    } else if (op == LDAP_REQ_SEARCH) {
      if (mode_ == FakeLdapMode::CutModify && Lower(baseDn) == "cn=jane,ou=sales,o=acme") {
        std::lock_guard<std::mutex> lock(mutex_);
        // Once three modifications have come in, reading Jane ends the connection without an
        // answer, so their outcome cannot be looked up through her entry.
        if (modified_.size() >= 3) return;
      }
      if (!Answer(fd, id, baseDn, scope, sizeLimit)) return;
    }
  }
}

// Takes the lock itself, so a caller must not hold it. Reading the changes moves ber forward, so
// one request can be applied only once.
void FakeLdapServer::Apply(const std::string& dn, BerElement* ber) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (FakeEntry& entry : tree_) {
    if (Lower(entry.dn) == Lower(dn)) ApplyModify(ber, &entry);
  }
}

bool FakeLdapServer::TakeModify(int fd, int bound, int id, const std::string& dn,
                                BerElement* ber, std::vector<std::pair<int, int>>* held) {
  std::size_t count = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the mode is looked at, so Modified() also lists requests that are refused or
    // left unanswered.
    modified_.push_back(dn);
    count = modified_.size();
    if (mode_ == FakeLdapMode::CutModify) modifyFds_.push_back(fd);
  }
  // Only the first modification on any connection meets silence; later ones get an answer.
  if (mode_ == FakeLdapMode::SilentModify && count == 1) {
    StaySilent(fd, stop_);
    return false;
  }
  const int cut = mode_ == FakeLdapMode::CutFirstConnectionModify    ? 1
                  : mode_ == FakeLdapMode::CutSecondConnectionModify ? 2
                                                                     : 0;
  // On the chosen connection the changes are made but the answers are held. The first leaves one
  // held and the connection goes on; the second makes two, which ends it with neither answer sent.
  if (cut != 0 && bound == cut) {
    Apply(dn, ber);
    held->emplace_back(id, LDAP_SUCCESS);
    return held->size() < 2;
  }
  const bool refused = mode_ == FakeLdapMode::NoWriteAccess ||
                       mode_ == FakeLdapMode::ClassViolation ||
                       (mode_ == FakeLdapMode::ReversedModify && Lower(dn) == "cn=jane,ou=sales,o=acme");
  const int code = mode_ == FakeLdapMode::NoWriteAccess    ? LDAP_INSUFFICIENT_ACCESS
                   : mode_ == FakeLdapMode::ClassViolation ? LDAP_OBJECT_CLASS_VIOLATION
                   : refused                               ? LDAP_NO_SUCH_OBJECT
                                                           : LDAP_SUCCESS;
  // The tree changes here only in two modes: with reversed answers for each request not refused,
  // and with cut connections for the first request alone. In the other modes that get this far,
  // even a success answer leaves the tree as it was.
  const bool applied = mode_ == FakeLdapMode::ReversedModify ? !refused
                                                             : mode_ == FakeLdapMode::CutModify && count == 1;
  if (applied) Apply(dn, ber);
  if (mode_ == FakeLdapMode::CutModify) {
    if (count < 3) return true;
    // Every connection with a modification on it goes: its answers never come.
    std::lock_guard<std::mutex> lock(mutex_);
    if (count == 3) {
      // shutdown wakes the threads that wait on these sockets but leaves the closing to them, so
      // no descriptor is closed twice.
      for (int other : modifyFds_) shutdown(other, SHUT_RDWR);
    }
    return false;
  }
  if (mode_ == FakeLdapMode::ReversedModify) {
    held->emplace_back(id, code);
    // Waits for a second request and then answers both, the later one first: ids 5 and 6 are
    // answered as 6, 5. Clearing the list lets the next pair start afresh.
    if (held->size() < 2) return true;
    for (auto answer = held->rbegin(); answer != held->rend(); ++answer) {
      if (!SendResult(fd, answer->first, LDAP_RES_MODIFY, answer->second)) return false;
    }
    held->clear();
    return true;
  }
  return SendResult(fd, id, LDAP_RES_MODIFY, code,
                    code == LDAP_OBJECT_CLASS_VIOLATION ? "attribute \"ACL\" not allowed" : "");
}

// Answers one search; false when the connection is to end.
bool FakeLdapServer::Answer(int fd, int id, const std::string& base, int scope, int sizeLimit) {
  // An empty base read by itself asks for the server's own description, which names the tree,
  // paged results and where the schema is.
  if (base.empty() && scope == LDAP_SCOPE_BASE) {
    return SendBer(fd, EntryMessage(id, "", {{"namingContexts", {"o=Acme"}},
                                             {"supportedControl", {LDAP_CONTROL_PAGEDRESULTS}},
                                             {"subschemaSubentry", {"cn=Subschema"}}})) &&
           SendDone(fd, id, LDAP_SUCCESS, "");
  }
  // The schema lists the class that may hold ACL values, except in the mode that plays a server
  // without it.
  if (Lower(base) == "cn=subschema") {
    return SendBer(fd, EntryMessage(id, "cn=Subschema",
                                    {{"attributeTypes",
                                      {"( 1.3.6.1.4.1.99999.1 NAME 'ACL' SYNTAX "
                                       "1.3.6.1.4.1.1466.115.121.1.15 )"}},
                                     {"objectClasses",
                                      {mode_ == FakeLdapMode::NoAclClass
                                           ? "( 2.5.6.0 NAME 'top' ABSTRACT MUST objectClass )"
                                           : "( 1.3.6.1.4.1.99999.2 NAME 'larkspurAclHolder' "
                                             "AUXILIARY MAY ACL )"}}})) &&
           SendDone(fd, id, LDAP_SUCCESS, "");
  }
  // The search faults below strike only subtree searches, so reading a single entry works as usual
  // in those modes.
  const bool walk = scope == LDAP_SCOPE_SUBTREE;
  // Entries are copied under the lock and sent after it is released, so a slow client does not
  // hold up the other connections.
  std::vector<FakeEntry> answer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const FakeEntry& e : tree_) {
      if (InScope(e.dn, base, scope)) answer.push_back(e);
    }
  }
  if (walk && mode_ == FakeLdapMode::OutsideBase && Lower(base) == "ou=sales,o=acme") {
    // This entry is not below the base that was asked for; a client that trusts the server's scope
    // would take it in.
    answer.push_back(FakeEntry{"cn=Secret,o=Other",
                               {"top", "inetOrgPerson", "larkspurAclHolder"},
                               {"31#entry#cn=Admin,o=Acme#[Entry Rights]"}});
  }
  if (walk && mode_ == FakeLdapMode::CutMessage && !answer.empty()) {
    // Sends just the first 8 bytes of a real entry and keeps the connection open, so the client
    // waits for a rest that does not come.
    SendEntry(fd, id, answer.front(), 8);
    StaySilent(fd, stop_);
    return false;
  }
  if (walk && mode_ == FakeLdapMode::HugeHeader) {
    // The header announces a body of 0x7FFFFFFF bytes, just under 2 GiB, of which two follow.
    const char header[] = {0x30, static_cast<char>(0x84), 0x7F, static_cast<char>(0xFF),
                           static_cast<char>(0xFF), static_cast<char>(0xFF), 0x02, 0x01};
    SendAll(fd, header, sizeof header);
    StaySilent(fd, stop_);
    return false;
  }
  if (walk && mode_ == FakeLdapMode::OversizedPage) {
    // Sends 200000 entries as one page, whatever size limit the client gave. The stop flag is
    // checked for each entry so that the destructor need not wait for them all.
    for (int i = 0; i < 200000 && !stop_; ++i) {
      FakeEntry user{"cn=U" + std::to_string(i) + ",ou=Sales,o=Acme", {"top", "inetOrgPerson"}, {}};
      if (!SendEntry(fd, id, user)) return false;
    }
    return SendDone(fd, id, LDAP_SUCCESS, "");
  }
  int code = LDAP_SUCCESS;
  // With a limit of 2, a subtree search of o=Acme over the five basic entries sends two of them
  // and then the code for a limit exceeded.
  if (sizeLimit > 0 && answer.size() > static_cast<std::size_t>(sizeLimit)) {
    answer.resize(static_cast<std::size_t>(sizeLimit));
    code = LDAP_SIZELIMIT_EXCEEDED;
  }
  for (const FakeEntry& e : answer) {
    if (!SendEntry(fd, id, e)) return false;
  }
  // A cookie that is not empty promises another page. One mode repeats the same cookie, the other
  // makes a new one each time (page 1, page 2), and since the client's cookie is not read, each
  // page holds the same entries and the paging does not end by itself.
  std::string cookie;
  if (walk && mode_ == FakeLdapMode::RepeatedCookie) cookie = "again";
  if (walk && mode_ == FakeLdapMode::FreshCookies) cookie = "page " + std::to_string(++pages_);
  if (!SendDone(fd, id, code, cookie)) return false;
  // Here the answer is complete, and the connection ends right after it, so the client's next
  // request on it fails.
  return !(walk && mode_ == FakeLdapMode::DropAfterSearch);
}

}  // namespace larkspur::testing
