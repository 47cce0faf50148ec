#pragma once

#include <array>
#include <string>
#include <vector>

#include "directory/rules/tree_store.h"

namespace larkspur::testing {

// A tree of kUsers users below o=Acme, and a numbering of distinct ACL values to add to it:
// value g goes on user g % kUsers, for subject user (g / kUsers) % kUsers and attribute
// kAttrs[g / (kUsers * kUsers)], so no two of them collide.
inline constexpr int kUsers = 40;
inline constexpr std::array<const char*, 8> kAttrs = {
    "Title",      "Description",      "Full Name",      "Surname",
    "Given Name", "Telephone Number", "Postal Address", "Email Address"};
inline constexpr int kValues = kUsers * kUsers * static_cast<int>(kAttrs.size());

inline std::string WorkloadTree() {
  std::string text = "dn: o=Acme\nobjectClass: Organization\n\n";
  for (int i = 0; i < kUsers; ++i) {
    text += "dn: cn=U" + std::to_string(i) + ",o=Acme\nobjectClass: User\n\n";
  }
  return text;
}

inline DirName WorkloadUser(int i) { return DirName{{"", "U" + std::to_string(i)}, {"", "Acme"}}; }

/// Returns the user value g goes on, and fills change with adding it.
inline int WorkloadValue(int g, AclChange* change) {
  change->kind = AclChange::Kind::Add;
  change->value = StoredAclValue{};
  change->value.protectedAttrName = kAttrs[g / (kUsers * kUsers)];
  change->value.subject = WorkloadUser((g / kUsers) % kUsers);
  change->value.privileges = static_cast<std::uint32_t>(g % 31 + 1);
  return g % kUsers;
}

/// Returns which workload values the tree holds: present[g].
inline std::vector<bool> WorkloadPresent(TreeStore* store) {
  std::vector<bool> present(kValues, false);
  for (int u = 0; u < kUsers; ++u) {
    EntryId id = 0;
    if (store->LookUp(WorkloadUser(u), &id) != 0) continue;
    std::vector<StoredAclValue> values;
    if (store->ReadAcl(id, &values) != 0) continue;
    for (const StoredAclValue& v : values) {
      int attr = 0;
      while (attr < static_cast<int>(kAttrs.size()) && v.protectedAttrName != kAttrs[attr]) ++attr;
      if (attr == static_cast<int>(kAttrs.size()) || v.subject.empty()) continue;
      const int subject = std::stoi(v.subject[0].value.substr(1));
      const int g = attr * kUsers * kUsers + subject * kUsers + u;
      if (g < kValues && static_cast<std::uint32_t>(g % 31 + 1) == v.privileges) present[g] = true;
    }
  }
  return present;
}

}  // namespace larkspur::testing
