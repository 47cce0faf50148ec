#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "directory/client/client_session.h"
#include "directory/rules/settled_modifies.h"
#include "directory/rules/tree_store.h"

namespace larkspur::testing {

/// Parses a test name written as "cn=Bob,ou=Sales,o=Acme" (no escapes; "" is [Root]).
DirName Dn(std::string_view text);

/// An in-memory tree with the rules of the real one, for tests of the client.
class FakeTree {
 public:
  /// One object of the tree.
  struct Entry {
    DirName name;                     // full typed name, object first
    std::string baseClass;            // NDS class name
    std::vector<StoredAclValue> acl;  // values in stored order
    DirName otherValues;  // values of CN, OU, O, C and L it holds beside its naming value
  };

  /// Adds an object (its parent must be there already). Returns its id.
  EntryId Add(std::string_view dn, std::string_view baseClass);
  /// Adds an ACL value to an object; subject is a Dn text or a bracketed name.
  void AddAcl(EntryId id, std::string_view protectedAttrName, std::string_view subject,
              std::uint32_t privileges);
  /// Returns the id of the object named by a Dn text.
  EntryId Id(std::string_view dn) const;
  /// Adds the entries of an LDIF text (dn, objectClass and ACL lines; the rest is left out).
  /// Returns false, with a fault, when the text is not such a tree.
  bool Load(std::string_view ldif, std::string* fault);

  std::vector<Entry> entries;             // in file order
  int closeCount = 0;                     // folds so far
  int modifyCount = 0;                    // successful modifications so far
  NWDSCCODE failModifyWith = SUCCESSFUL;  // when nonzero, every Modify returns it unchanged
  // When set, the stores FakeOpener gives keep each modification on its way, as a server
  // does, and apply it only when it (or one started after it) is finished, in the order started.
  bool keepOnTheirWay = false;
  int onTheirWay = 0;  // modifications started and not applied yet
  // The version of the names NamesVersion gives: 0 (the default) promises nothing, as a server
  // does; a test that sets it promises to change it whenever it renames an entry (Add does).
  std::uint64_t namesVersion = 0;
};

/// The TreeStore over a FakeTree the test owns.
class FakeTreeStore : public SettledAtStartStore {
 public:
  explicit FakeTreeStore(FakeTree* tree) : tree_(tree) {}
  NWDSCCODE LookUp(const DirName& name, EntryId* id) override;
  NWDSCCODE NameOf(EntryId id, DirName* name) override;
  NWDSCCODE BaseClassOf(EntryId id, std::string* baseClass) override;
  NWDSCCODE Search(EntryId base, SearchScope scope, const std::vector<ValueMatch>& matches,
                   std::unique_ptr<SearchCursor>* cursor) override;
  NWDSCCODE ReadAcl(EntryId id, std::vector<StoredAclValue>* values) override;
  NWDSCCODE ApplyModify(EntryId id, const std::vector<AclChange>& changes) override;
  std::uint64_t NamesVersion() const override { return tree_->namesVersion; }
  // The fake's names change only when a test changes them, so the client holds what it gave back.
  void NoteGivenBack(const DirName& /*meant*/, EntryId /*id*/) override {}
  NWDSCCODE Close() override;

 private:
  FakeTree* tree_;
};

/// The FakeTreeStore over a FakeTree, but with every modification kept on its way until it is
/// finished, as a server store keeps it until its answer is taken.
class FakeStoreOnItsWay : public TreeStore {
 public:
  explicit FakeStoreOnItsWay(FakeTree* tree) : tree_(tree), applied_(tree) {}
  NWDSCCODE LookUp(const DirName& name, EntryId* id) override { return applied_.LookUp(name, id); }
  NWDSCCODE NameOf(EntryId id, DirName* name) override { return applied_.NameOf(id, name); }
  NWDSCCODE BaseClassOf(EntryId id, std::string* baseClass) override {
    return applied_.BaseClassOf(id, baseClass);
  }
  NWDSCCODE Search(EntryId base, SearchScope scope, const std::vector<ValueMatch>& matches,
                   std::unique_ptr<SearchCursor>* cursor) override {
    return applied_.Search(base, scope, matches, cursor);
  }
  NWDSCCODE ReadAcl(EntryId id, std::vector<StoredAclValue>* values) override {
    return applied_.ReadAcl(id, values);
  }
  ModifyTicket StartModify(EntryId id, const std::vector<AclChange>& changes) override;
  NWDSCCODE FinishModify(ModifyTicket ticket) override;
  std::uint64_t NamesVersion() const override { return applied_.NamesVersion(); }
  void NoteGivenBack(const DirName& meant, EntryId id) override { applied_.NoteGivenBack(meant, id); }
  NWDSCCODE Close() override;

 private:
  struct OnItsWay {
    ModifyTicket ticket = 0;
    EntryId id = kRootEntry;
    std::vector<AclChange> changes;
    bool applied = false;
    NWDSCCODE ccode = SUCCESSFUL;
  };
  void ApplyUpTo(ModifyTicket ticket);

  FakeTree* tree_;
  FakeTreeStore applied_;  // applies them
  std::vector<OnItsWay> onItsWay_;
  ModifyTicket nextTicket_ = 1;
};

/// Returns an opener that gives a FakeTreeStore over tree (a FakeStoreOnItsWay when the tree
/// says keepOnTheirWay).
StoreOpener FakeOpener(FakeTree* tree);

/// Returns "privileges#subject#attribute" for each value of an object, subjects as Dn texts.
std::vector<std::string> AclTexts(const FakeTree& tree, EntryId id);

}  // namespace larkspur::testing
