#pragma once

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

typedef struct ldapmsg LDAPMessage;
typedef struct ldapcontrol LDAPControl;

namespace larkspur {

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
  NWDSCCODE Modify(EntryId id, const std::vector<AclChange>& changes) override;
  void NoteGivenBack(const DirName& meant, EntryId id) override;
  // Others may rename or move entries on the server at any time.
  std::uint64_t NamesVersion() const override { return 0; }
  NWDSCCODE Close() override;

  /// The connection's handle, or null while there is none.
  LDAP* Handle() const { return connection_.Handle(); }

 private:
  friend class LdapSearchCursor;

  /// Runs a search on the server, connecting again once when the connection was lost before
  /// any entry came; found takes each entry of the answer in scope. A broken bound or a wait
  /// that ran out is said on standard error, and the connection is let go. Returns the LDAP
  /// result code; *controls (when given) gets the result's controls, the caller's to free.
  int SearchServer(const SearchQuestion& question, bool retry,
                   const std::function<void(LDAPMessage*, const LdapEntry&)>& found,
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
  NWDSCCODE Settle(LdapEntry* entry, const std::vector<JournalChange>& edits);
  NWDSCCODE PlanModify(EntryId id, const std::vector<AclChange>& changes,
                       std::vector<std::string>* before, LdapEntry** entry,
                       std::vector<PlannedValue>* planned, std::vector<JournalChange>* edits);
  /// What a modification does to the entry's auxiliary class that allows ACL values.
  enum class ClassChange { None, Add, Remove };
  ClassChange ClassChangeOf(const LdapEntry& entry, const std::vector<std::string>& before,
                            const std::vector<PlannedValue>& planned,
                            const std::vector<JournalChange>& edits) const;
  int SendModify(const LdapEntry& entry, const std::vector<JournalChange>& edits,
                 ClassChange classChange, bool* asserted);
  void TakeModified(LdapEntry* entry, const std::vector<std::string>& before,
                    const std::vector<PlannedValue>& planned, ClassChange classChange);
  void NoteProtectedNames(const LdapEntry& entry);

  LdapConnection connection_;
  EntryAttributes attributes_;
  LdapEntryTable entries_;
  std::vector<DirName> namingContexts_;
  bool pages_ = false;
  bool assertions_ = false;
  bool hasAclClass_ = false;  // the server's schema has the auxiliary class
  bool byEntryDn_ = false;    // the server's schema has entryDN: children are asked for by name
  bool lostSaid_ = false;     // the line on a connection that could not be made again is out
  bool badValues_ = false;    // an entry held an ACL value the client could not read
  KnownAttributes known_;
  std::unordered_map<std::string, bool> askedNames_;       // protected names asked of the server
  std::unordered_map<std::string, std::vector<DirName>>
      children_;  // parent key + value -> the children of that naming value, in order
  std::unordered_map<std::string, std::string> subjects_;  // trustee key -> DN ("" for none)
  std::unordered_map<std::string, DirName> givenBack_;     // key of a name given back -> the
                                                           // entry's own name, as its DN
};

}  // namespace larkspur
