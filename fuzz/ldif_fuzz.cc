// Feeds arbitrary bytes to the LDIF reader as a tree file and as a change journal. A tree that
// loads is searched, its ACL values are read and changed, and it is written out and read again,
// which must give the same entries.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "directory/file/change_journal.h"
#include "directory/file/tree_acl.h"
#include "directory/file/tree_model.h"
#include "directory/rules/acl_value_text.h"

namespace {

using larkspur::AclChange;
using larkspur::EntryId;

// Stops the run on a broken promise, saying which.
void CheckAt(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "ldif_fuzz.cc:%d: check failed\n", line);
  std::abort();
}
#define Check(ok) CheckAt((ok), __LINE__)

// A value a tree holds parses, and splits without the checks into the same parts.
void CheckHeldValue(std::string_view text) {
  larkspur::AclValueText value;
  larkspur::DirName subject;
  std::string fault;
  Check(larkspur::ParseAclValueText(text, &value, &subject, &fault));
  larkspur::AclValueText split;
  larkspur::SplitCheckedAclValue(text, &split);
  Check(split.privileges == value.privileges && split.subtree == value.subtree &&
        split.subject == value.subject && split.specialSubject == value.specialSubject &&
        split.protectedAttrName == value.protectedAttrName);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  larkspur::JournalScan scan;
  larkspur::ScanJournal(text, size % 2 == 0, larkspur::TreeIdentity{1, 2, 3, 4, 5}, &scan);
  Check(scan.end <= scan.data && scan.data <= size);

  larkspur::TreeModel model;
  unsigned long line = 0;
  std::string fault;
  if (!model.Load(text, &line, &fault)) {
    Check(line >= 1 && !fault.empty());
    return 0;
  }
  // A tree that nothing changed goes back byte for byte.
  std::string unchanged;
  // Small pieces, so that every way a piece fills is taken.
  Check(model.Render(64, [&](std::string_view piece) {
    unchanged.append(piece);
    return true;
  }));
  Check(unchanged == text);
  std::vector<EntryId> all;
  model.Search(larkspur::kRootEntry, larkspur::SearchScope::Subtree, {{"CN", "*a*"}, {"OU", "*"}},
               &all);
  model.Search(larkspur::kRootEntry, larkspur::SearchScope::Subtree, {}, &all);
  Check(all.size() == model.Size());
  for (EntryId id : all) {
    EntryId found = 0;
    Check(model.LookUp(model.NameOf(id), &found) && found == id);
    std::vector<EntryId> below;
    model.Search(id, larkspur::SearchScope::Subordinates, {}, &below);
    for (const larkspur::AclSlot& slot : model.AclOf(id)) {
      larkspur::AclValueText value;
      larkspur::DirName subject;
      Check(larkspur::ParseAclValueText(model.Text(slot.text), &value, &subject, &fault));
      CheckHeldValue(model.Text(slot.text));
    }
  }
  if (!all.empty()) {
    // Give the first entry a value for the last one and take its first value away.
    const EntryId id = all.front();
    std::vector<AclChange> changes(1);
    changes[0].value.protectedAttrName = "Title";
    changes[0].value.subject = model.NameOf(all.back());
    changes[0].value.privileges = 3;
    const std::vector<larkspur::AclSlot> acl = model.AclOf(id);
    if (!acl.empty()) {
      larkspur::AclValueText first;
      AclChange removal;
      removal.kind = AclChange::Kind::Remove;
      Check(larkspur::ParseAclValueText(model.Text(acl[0].text), &first, &removal.value.subject,
                                        &fault));
      removal.value.protectedAttrName = std::string(first.protectedAttrName);
      removal.value.specialSubject = std::string(first.specialSubject);
      removal.value.privileges = first.privileges;
      changes.insert(changes.begin(), removal);
    }
    larkspur::EntryPlan plan;
    if (larkspur::PlanEntryChanges(model, id, changes, &plan) == 0) {
      larkspur::CommitAclChanges(&model, id, &plan);
      for (const larkspur::AclSlot& slot : model.AclOf(id)) CheckHeldValue(model.Text(slot.text));
    }
  }
  std::string written;
  Check(model.Render(64, [&](std::string_view piece) {
    written.append(piece);
    return true;
  }));
  larkspur::TreeModel again;
  Check(again.Load(written, &line, &fault));
  Check(again.Size() == model.Size());
  return 0;
}
