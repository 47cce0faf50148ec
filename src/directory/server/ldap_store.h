#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "directory/rules/acl_changes.h"
#include "directory/rules/schema.h"
#include "directory/rules/tree_store.h"
#include "directory/server/ldap_answer.h"
#include "directory/server/ldap_connection.h"
#include "directory/server/ldap_entries.h"
#include "directory/server/ldap_in_flight.h"
#include "directory/server/ldap_pre_read.h"

typedef struct ldapmsg LDAPMessage;
typedef struct ldapcontrol LDAPControl;

namespace larkspur {

/// The auxiliary class of the project's schema that allows ACL values on any entry.
inline constexpr const char* kAclClass = "larkspurAclHolder";

/// Opens the directory server the settings name: connects, binds, and reads the naming contexts
/// and the schema. Returns null with a one-line message naming the server and the cause.
std::unique_ptr<TreeStore> OpenLdapStore(const LdapSettings& settings, std::string* error);

/// The store over a directory server (LDAPv3).
class LdapStore final : public TreeStore, private AclRuleDirectory {
 public:
  explicit LdapStore(LdapSettings settings);
  /// Connects, binds and reads what the store needs of the server; false with the cause.
  bool Open(std::string* cause);

  NWDSCCODE LookUp(const DirName& name, EntryId* id) override;
  NWDSCCODE NameOf(EntryId id, DirName* name) override;
  NWDSCCODE BaseClassOf(EntryId id, std::string* baseClass) override;
  NWDSCCODE Search(EntryId base, SearchScope scope, const std::vector<ValueMatch>& matches,
                   std::unique_ptr<SearchCursor>* cursor) override;
  NWDSCCODE ReadAcl(EntryId id, std::vector<StoredAclValue>* values) override;
  ModifyTicket StartModify(EntryId id, const std::vector<AclChange>& changes) override;
  NWDSCCODE FinishModify(ModifyTicket ticket) override;
  void NoteGivenBack(const DirName& meant, EntryId id) override;
  // Others may rename or move entries on the server at any time.
  std::uint64_t NamesVersion() const override { return 0; }
  NWDSCCODE Close() override;

  /// The connection's handle, or null while there is none.
  LDAP* Handle() const { return connection_.Handle(); }

  /// For the tests only: called with the entry's DN after a modification is planned and just
  /// before it is sent, so that a test can change the entry in between as another client would.
  /// A program sets nothing here, and nothing in the environment reaches it.
  void SetBetweenReadAndWrite(std::function<void(const std::string&)> hook) {
    betweenReadAndWrite_ = std::move(hook);
  }

 private:
  friend class LdapSearchCursor;

  /// Runs a search on the server, connecting again once when the connection was lost before
  /// any entry came; found takes each entry of the answer in scope. A broken bound or a wait
  /// that ran out is said on standard error, and the connection is let go. Returns the LDAP
  /// result code; *controls (when given) gets the result's controls, the caller's to free.
  int SearchServer(const SearchQuestion& question, bool retry,
                   const std::function<void(LDAPMessage*, LdapEntry&)>& found,
                   LDAPControl*** controls = nullptr);
  /// Sends several searches at once, so that the server works on them side by side, and reads
  /// their answers in order, found taking each entry with the index of its question. Nothing is
  /// asked again; all the answers together get the time one would get. Returns the first LDAP
  /// code that is not success (the connection is then let go with what is still on its way).
  int SearchServerTogether(const std::vector<SearchQuestion>& questions,
                           const std::function<void(std::size_t, const LdapEntry&)>& found);
  /// Keeps an entry the server returned and returns its id.
  EntryId KeepEntry(LdapEntry entry);
  /// Learns which children of their parents the typeless naming values of a search page's
  /// entries reach, with one request per parent and some dozens of values, so that looking up
  /// the names the client gives back for them asks the server nothing more.
  void LearnChildren(const std::vector<FoundEntry>& page);
  /// Takes it as known that the typeless naming value of child reaches child first among its
  /// siblings (the search saw to it), until the next page.
  void KnowChild(const DirName& child);
  /// Takes it as known, until the next page, that child's name without types reaches child
  /// (id), as KnowChild's value does below a parent that its own such name reaches.
  void KnowTypelessName(const DirName& child, EntryId id);
  /// Returns true when name is one of the containers above the naming contexts (or [Root]).
  bool IsAboveContexts(const DirName& name) const;
  /// Returns the children of a container above the naming contexts, in their order.
  std::vector<DirName> ChildrenAbove(const DirName& name) const;
  const LdapSettings& Settings() const { return connection_.Settings(); }
  /// Writes one line on standard error naming the server.
  void Say(const std::string& text) const;

  NWDSCCODE FindSubject(const DirName& subject, DirName* name, std::string* dnText) override;
  bool IsKnownAttribute(std::string_view name) override;

  bool ReadRootDse(std::string* cause);
  bool CheckSchema(const std::string& subschema, std::string* cause);
  bool Reconnect();
  NWDSCCODE ReadEntry(const std::string& dn, LdapEntry* entry);
  NWDSCCODE LoadedEntry(EntryId id, LdapEntry** entry);
  NWDSCCODE FindChildren(const DirName& parent, const NameComponent& component,
                         std::vector<DirName>* children);
  NWDSCCODE Resolve(const DirName& name, std::size_t left, const DirName& resolved, EntryId* id);
  NWDSCCODE Found(const DirName& resolved, EntryId* id);
  /// Reads the entry: 0 when it holds the planned change; *unread when the read was lost too.
  NWDSCCODE Settle(const ModifyPlan& plan, bool* unread);

  // The modification path, step by step: plan on the entry as last read, send one modify, and
  // later take its answer: take what the server did into the entry as kept; when others
  // changed the entry in between, set it right and plan again from the request. Several
  // modifications may be on their way; their answers are taken in the order they were sent.
  /// again: others changed the entry since the request was made, and a replacement (a value
  /// removed and one of the same trustee and attribute added) goes for the value the trustee
  /// holds now.
  NWDSCCODE PlanModify(EntryId id, const std::vector<AclChange>& changes, bool again,
                       ModifyPlan* plan);
  ClassChange ClassChangeOf(const ModifyPlan& plan) const;
  /// Plans the modification and sends it; sets done with the outcome when nothing is sent.
  void Launch(InFlightModify* modify, bool again);
  /// Sends one modify with the edits and the class change over the connection; returns the
  /// LDAP code of the send.
  int SendModify(LdapConnection& over, const ModifyPlan& plan,
                 const std::vector<JournalChange>& edits, ClassChange classChange, bool preRead,
                 int* messageId, bool* asserted);
  /// Waits for the answer with the message id on the connection, within the operation's time.
  ModifyAnswer AwaitModify(LdapConnection& over, const std::string& dn, int messageId,
                           bool preRead);
  void ReadModifyResult(LDAP* ld, LDAPMessage* result, bool preRead, ModifyAnswer* answer);
  /// The connection a modification goes over: the store's own (0) or the second one (1).
  LdapConnection& Channel(int channel) { return channel == 0 ? connection_ : second_; }
  const LdapConnection& Channel(int channel) const {
    return channel == 0 ? connection_ : second_;
  }
  /// Picks the connection for a modification about to be sent: the one with fewer on their
  /// way, opening the second when another modification is on its way already.
  int ChooseChannel();
  /// Gives up on the modifications still on their way once the server could not be reached
  /// again: with the store's connection gone, the second one goes too, and all of them fail.
  void GiveUpOnServer();
  /// Takes the answer of the oldest modification on its way, planning and sending it again
  /// (alone, waiting for it) when others changed the entry in between; sets its outcome.
  void Conclude(InFlightModify* modify);
  /// What the answer comes to: the outcome, or *again when the request is planned again.
  NWDSCCODE Judge(InFlightModify* modify, const ModifyAnswer& answer, bool* again);
  /// Settles a modification whose answer is lost by reading its entry over a new connection.
  NWDSCCODE SettleLost(InFlightModify* modify);
  /// True when the modification's answer can no longer come: its send failed with the
  /// connection, or the connection it was sent on is gone.
  bool IsLost(const InFlightModify& modify) const;
  /// Fails every modification whose connection is gone: no connection is there to settle it.
  void FailUnsettled();
  /// Finishes every modification on its way up to the ticket, in order.
  void ConcludeUpTo(ModifyTicket ticket);
  void TakeModified(const ModifyPlan& plan);
  /// The pre-read state differs from the one planned from: keeps the change when the rules
  /// plan the same on that state (SUCCESSFUL), else takes it back and returns the rules' code,
  /// or sets *again when they planned another change (the request is planned again).
  NWDSCCODE SetRight(const ModifyPlan& plan, const std::vector<AclChange>& changes,
                     const PreReadState& real, bool* again);
  /// Says once per run what the bound identity may not write, and the server's text of a
  /// refusal the client has no code for.
  void SayRefusal(const ModifyPlan& plan, const ModifyAnswer& answer, NWDSCCODE ccode);
  void NoteProtectedNames(const std::vector<std::string>& texts);

  // An entry a name stands for.
  struct GivenBack {
    DirName name;  // the entry's own name, as its DN
    EntryId id;    // the entry as it was kept then
  };
  LdapConnection connection_;
  // A second connection, opened and bound as the first, that carries modifications only: the
  // server works on two connections' requests side by side. Searches and reads stay on the first.
  LdapConnection second_;
  // The generation of the first connection when the second could not be opened: it is not
  // tried again until the first has been made again.
  std::uint64_t secondRefusedOn_ = ~std::uint64_t{0};
  EntryAttributes attributes_;
  LdapEntryTable entries_;
  std::vector<DirName> namingContexts_;
  bool pages_ = false;
  bool assertions_ = false;
  bool preReads_ = false;     // the server has the pre-read control
  bool accessSaid_ = false;   // the line on what the bound identity may not write is out
  bool hasAclClass_ = false;  // the server's schema has the auxiliary class
  bool byEntryDn_ = false;    // the server's schema has entryDN: children are asked for by name
  bool lostSaid_ = false;     // the line on a connection that could not be made again is out
  bool badValues_ = false;    // an entry held an ACL value the client could not read
  KnownAttributes known_;
  std::function<void(const std::string&)> betweenReadAndWrite_;  // the tests' hook
  std::deque<InFlightModify> inFlight_;  // started and not yet finished, oldest first
  ModifyTicket nextTicket_ = 1;
  std::unordered_map<std::string, bool> askedNames_;       // protected names asked of the server
  std::unordered_map<std::string, std::vector<DirName>>
      children_;  // parent key + value -> the children of that naming value, in order
  std::unordered_map<std::string, std::vector<DirName>>
      pageChildren_;  // the same for the values of the search page at hand, cleared with each
  std::unordered_map<std::string, GivenBack> pageNames_;  // key of a name without types -> the
                                                          // page's entry it reaches, the same
  std::unordered_map<std::string, std::string> subjects_;  // trustee key -> DN ("" for none)
  std::unordered_map<std::string, GivenBack> givenBack_;  // key of a name given back -> its entry
};

}  // namespace larkspur
