#include "directory/rules/rdn_values.h"

#include "directory/rules/dn_text.h"
#include "directory/rules/tree_compare.h"

#include <algorithm>

namespace larkspur {

void AppendJoinedValue(std::string_view value, std::string* joined) {
  for (char c : value) {
    if (c == '\\' || c == '+') joined->push_back('\\');
    joined->push_back(c);
  }
}

std::size_t JoinedValueEnd(std::string_view joined, std::size_t begin) {
  for (std::size_t i = begin; i < joined.size(); ++i) {
    if (joined[i] == '\\') {
      ++i;
    } else if (joined[i] == '+') {
      return i;
    }
  }
  return joined.size();
}

void AppendPlainValue(std::string_view part, std::string* value) {
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part[i] == '\\' && i + 1 < part.size()) ++i;
    value->push_back(part[i]);
  }
}

bool JoinsValues(std::string_view joined) {
  return joined.find('+') != std::string_view::npos &&
         JoinedValueEnd(joined, 0) != joined.size();
}

bool TypesMatch(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return true;
  const bool joinedA = a.find('+') != std::string_view::npos;
  const bool joinedB = b.find('+') != std::string_view::npos;
  if (!joinedA && !joinedB) return EqualsNoCase(a, b);
  if (joinedA != joinedB) return false;
  for (;;) {
    const std::size_t endA = std::min(a.find('+'), a.size());
    const std::size_t endB = std::min(b.find('+'), b.size());
    const std::string_view partA = a.substr(0, endA);
    const std::string_view partB = b.substr(0, endB);
    if (!partA.empty() && !partB.empty() && !EqualsNoCase(partA, partB)) return false;
    if ((endA == a.size()) != (endB == b.size())) return false;
    if (endA == a.size()) return true;
    a.remove_prefix(endA + 1);
    b.remove_prefix(endB + 1);
  }
}

bool NamesEveryValue(std::string_view type) {
  if (type.empty() || type.front() == '+' || type.back() == '+') return false;
  return type.find("++") == std::string_view::npos;
}

bool NamingValueMatches(std::string_view types, std::string_view joined, int comparedType,
                        const ValueMatch& match) {
  return AnyJoinedValue(types, joined, [&](std::string_view type, std::string_view value) {
    const bool compared = comparedType >= 0
                              ? ComparesNamingValue(comparedType, HeldNamingType(type))
                              : EqualsNoCase(type, match.attribute);
    return compared && MatchesPattern(match.pattern, value);
  });
}

}  // namespace larkspur
