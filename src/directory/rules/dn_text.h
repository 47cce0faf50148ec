#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "directory/rules/tree_store.h"

namespace larkspur {

/// Returns the index (0 to 4) of type among the NDS naming types C, O, OU, L and CN, in any
/// case, or -1 for another type.
int NdsNamingType(std::string_view type);

/// The index of CN among the NDS naming types.
inline constexpr int kCommonNameType = 4;

/// Returns true when a comparison on the NDS naming type compares the naming value of an entry
/// whose naming attribute holds heldType (-1 for none of the five): the same type, or CN for an
/// entry named by another attribute (uid=jdoe is shown as jdoe, the name a pattern is given for).
inline bool ComparesNamingValue(int comparedType, int heldType) {
  return comparedType == heldType || (comparedType == kCommonNameType && heldType < 0);
}

/// Returns true when a comparison of a search matches one of the values of a component that
/// joins several: a comparison on an NDS naming type (comparedType, the index NdsNamingType
/// gives) a value of an attribute that holds that type, and one on CN also a value of an
/// attribute that holds none of them (the name shows it); a comparison on another attribute
/// (comparedType -1) a value of that attribute.
bool NamingValueMatches(std::string_view types, std::string_view joined, int comparedType,
                        const ValueMatch& match);

/// Returns the index of the NDS naming type whose values an LDIF attribute holds ("cn" or
/// "commonName" for CN), or -1 when it holds none.
int HeldNamingType(std::string_view attribute);

/// Parses an RFC 4514 DN named by any attributes into name (just checks it if null); false and
/// fault when it is none.
bool DnTextToName(std::string_view text, DirName* name, std::string* fault);

/// One component of a plain DN, as views of its text.
struct DnPart {
  std::string_view type;
  std::string_view value;
};

/// The components of a plain DN, the entry's own first.
struct PlainDn {
  static constexpr std::size_t kMostParts = 16;
  std::array<DnPart, kMostParts> parts;
  std::size_t size = 0;
};

/// Splits the first RDN of a DN as SplitPlainDn reads it; *rest is where the next RDN starts
/// (past the comma and the spaces after it), or the text's size when none follows. False when
/// that RDN is not plain or is followed by anything but a comma.
bool SplitPlainRdn(std::string_view text, DnPart* part, std::size_t* rest);

/// Splits a DN that needs no unescaping into views of its text, exactly as DnTextToName reads
/// it; false when the text is not that plain (DnTextToName then says what it is, if anything).
bool SplitPlainDn(std::string_view text, PlainDn* dn);

/// Writes a fully typed name as an RFC 4514 DN, every value escaped; false for a bad part.
bool NameToDnText(const DirName& name, std::string* text);

}  // namespace larkspur
