#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "directory/rules/tree_store.h"

namespace larkspur {

/// One ACL value split from its text form privileges#scope#subject#protectedAttrName.
struct AclValueText {
  std::uint32_t privileges = 0;
  bool subtree = true;                 // scope subtree; false for scope entry
  std::string_view subject;            // the subject's DN or bracketed name, as written
  std::string_view specialSubject;     // canonical bracketed name, or empty for a DN subject
  std::string_view protectedAttrName;  // as written
};

/// Splits and checks an ACL value, parsing a DN subject unless subjectName is null; false + fault.
bool ParseAclValueText(std::string_view text, AclValueText* value, DirName* subjectName,
                       std::string* fault);

/// Splits an ACL value whose text was checked already (a value of a loaded tree, or one written
/// with FormatAclValueText from checked parts) as ParseAclValueText splits it, without checking
/// it again; the subject is not parsed.
void SplitCheckedAclValue(std::string_view text, AclValueText* value);

/// Parses an ACL value's text into its stored form, the subject's DN parsed; false when the
/// text is no valid ACL value.
bool ParseStoredAclValue(std::string_view text, StoredAclValue* value);

/// Checks the DN subject of an ACL value, parsing it into name unless name is null; false + fault.
bool ParseAclSubject(std::string_view subject, DirName* name, std::string* fault);

/// Returns the text form of an ACL value; subject is a DN text or a bracketed name.
std::string FormatAclValueText(std::uint32_t privileges, bool subtree, std::string_view subject,
                               std::string_view protectedAttrName);
/// Writes the text form of an ACL value into text, using its room.
void FormatAclValueText(std::uint32_t privileges, bool subtree, std::string_view subject,
                        std::string_view protectedAttrName, std::string* text);

/// Returns the canonical spelling of a bracketed rights name ("[Entry Rights]", ...), or empty.
std::string_view RightsPseudoAttribute(std::string_view text);

}  // namespace larkspur
