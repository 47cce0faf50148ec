#include "directory/rules/schema.h"

#include "directory/rules/tree_compare.h"

#include <array>

namespace larkspur {
namespace {

constexpr std::array<std::string_view, 22> kBaseSchema = {"Full Name",
                                                          "Surname",
                                                          "Given Name",
                                                          "Telephone Number",
                                                          "Postal Address",
                                                          "Description",
                                                          "Title",
                                                          "Login Script",
                                                          "Member",
                                                          "Group Membership",
                                                          "Home Directory",
                                                          "Email Address",
                                                          "Object Class",
                                                          "ACL",
                                                          "CN",
                                                          "OU",
                                                          "O",
                                                          "C",
                                                          "L",
                                                          "[Entry Rights]",
                                                          "[All Attributes Rights]",
                                                          "[SMS Rights]"};

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldLetter(c);
  return folded;
}

}  // namespace

KnownAttributes::KnownAttributes() {
  for (std::string_view name : kBaseSchema) folded_.insert(Folded(name));
}

bool KnownAttributes::IsKnown(std::string_view name) const {
  return folded_.count(Folded(name)) != 0;
}

void KnownAttributes::Add(std::string_view name) {
  if (!IsKnown(name)) folded_.insert(Folded(name));
}

}  // namespace larkspur
