#include "directory/server/ldap_filter.h"

#include <cctype>
#include <cstdio>

#include "directory/rules/dn_text.h"
#include "directory/rules/rdn_values.h"

namespace larkspur {
namespace {

// The naming attributes a typeless name component is looked for under.
constexpr std::string_view kNamingAttributes[] = {"cn", "ou", "o", "c", "l", "dc", "uid"};
// Those of them that are none of the NDS naming types: a comparison on CN also looks at their
// values, for the entries they name are shown by them. Plain comparisons, as the ones on cn,
// so the filter is answered from the same indexes.
constexpr std::string_view kOtherNamingAttributes[] = {"uid", "dc"};

// True for a short attribute name: a letter, then letters, digits and hyphens.
bool IsAttributeDescriptor(std::string_view name) {
  if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  }
  return true;
}

}  // namespace

std::string EscapeFilterValue(std::string_view value, bool keepWildcards) {
  std::string out;
  out.reserve(value.size());
  char hex[4];
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (keepWildcards && c == '*') {
      // An escaped star ends in its hexadecimal digits, so a star before is a wildcard.
      if (out.empty() || out.back() != '*') out += '*';
      continue;
    }
    // In a pattern a '\' makes the character after it a plain one of the value.
    if (keepWildcards && c == '\\' && i + 1 < value.size()) c = value[++i];
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '*' || c == '(' || c == ')' || c == '\\' || u < 0x20 || u == 0x7F) {
      std::snprintf(hex, sizeof hex, "\\%02x", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::string SearchFilterText(const std::vector<ValueMatch>& matches) {
  if (matches.empty()) return "(objectClass=*)";
  std::string terms;
  std::size_t count = matches.size();
  for (const ValueMatch& m : matches) {
    const std::string value = EscapeFilterValue(m.pattern, true);
    // An empty pattern matches no value, nor does a name that is no attribute description: it
    // is never pasted into the filter.
    if (value.empty() || !IsAttributeDescriptor(m.attribute)) {
      terms += "(!(objectClass=*))";
      continue;
    }
    std::string attribute;
    for (char c : m.attribute) attribute += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    terms += "(" + attribute + "=" + value + ")";
    if (NdsNamingType(m.attribute) != kCommonNameType) continue;
    for (std::string_view other : kOtherNamingAttributes) {
      terms += "(";
      terms += other;
      terms += "=" + value + ")";
      ++count;
    }
  }
  return count == 1 ? terms : "(|" + terms + ")";
}

std::string NamingValueFilter(std::string_view value) {
  return NamingValuesFilter({std::string(value)});
}

namespace {

// Appends the comparisons of one naming value (as the entry holds it) with each naming attribute.
void AppendNamingTerms(std::string_view value, std::string* filter) {
  const std::string escaped = EscapeFilterValue(value, false);
  for (std::string_view attribute : kNamingAttributes) {
    *filter += "(";
    *filter += attribute;
    *filter += "=" + escaped + ")";
  }
}

}  // namespace

std::string NamingValuesFilter(const std::vector<std::string>& values) {
  std::string filter = "(|";
  for (const std::string& value : values) {
    if (IsOwnValueText(value)) {
      AppendNamingTerms(value, &filter);
      continue;
    }
    // A component joining values names an entry that holds each of them, under types a
    // typeless name does not give: one of them under a naming attribute brings it.
    AnyJoinedValue("", value, [&filter](std::string_view, std::string_view one) {
      AppendNamingTerms(one, &filter);
      return false;
    });
  }
  return filter + ")";
}

std::string ProtectedNameFilter(const std::string& aclAttribute, std::string_view name) {
  return "(" + aclAttribute + "=*#" + EscapeFilterValue(name, false) + ")";
}

}  // namespace larkspur
