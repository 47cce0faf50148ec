#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace larkspur {

// A multi-valued RDN (cn=Barbara Jensen+uid=bjensen) is one name component: its types joined by
// '+' ("cn+uid") and its values joined by '+' in the DN's order ("Barbara Jensen+bjensen"). In
// a component's value every '\' and '+' that belongs to a value is escaped by a '\' ("a\+b" is
// the one value "a+b"), so that a value never reads as two. A type never holds '+'; in a joined
// type an empty part (a value given without its type) matches any type. A value with neither
// '\' nor '+' is its own text.

/// Appends a value to a component's value text, escaping its '\' and '+'.
void AppendJoinedValue(std::string_view value, std::string* joined);

/// Returns where the value of joined that starts at begin ends: at the next '+' that joins two
/// values, or at the end.
std::size_t JoinedValueEnd(std::string_view joined, std::size_t begin);

/// Appends one value of a component (a part JoinedValueEnd delimits) with its escapes taken off.
void AppendPlainValue(std::string_view part, std::string* value);

/// Returns true when a component's value text joins several values.
bool JoinsValues(std::string_view joined);

/// Returns true when the value text of a component stands for itself: no '\' nor '+' in it.
inline bool IsOwnValueText(std::string_view joined) {
  return joined.find_first_of("\\+") == std::string_view::npos;
}

/// Returns true when a component's type names every one of its values: a part for each, none
/// empty.
bool NamesEveryValue(std::string_view type, std::string_view joined);

/// Calls visit(type, value) for each value of a component, its type part ("" when the type is
/// empty or shorter) and its value with the escapes taken off, in order; stops when visit
/// returns true, and returns whether one did.
template <typename Visit>
bool AnyJoinedValue(std::string_view type, std::string_view joined, Visit&& visit) {
  std::string value;
  std::size_t typeAt = 0;
  for (std::size_t begin = 0;;) {
    const std::size_t end = JoinedValueEnd(joined, begin);
    std::size_t typeEnd = type.find('+', typeAt);
    if (typeEnd == std::string_view::npos) typeEnd = type.size();
    const std::string_view part =
        typeAt <= type.size() ? type.substr(typeAt, typeEnd - typeAt) : std::string_view();
    typeAt = typeEnd + 1;
    value.clear();
    AppendPlainValue(joined.substr(begin, end - begin), &value);
    if (visit(part, std::string_view(value))) return true;
    if (end == joined.size()) return false;
    begin = end + 1;
  }
}

}  // namespace larkspur
