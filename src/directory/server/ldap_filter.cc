#include "directory/server/ldap_filter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>

#include "directory/rules/dn_text.h"
#include "directory/rules/rdn_values.h"
#include "directory/server/ldap_entries.h"

namespace larkspur {
namespace {

// The naming attributes a typeless name component is looked for under.
constexpr std::string_view kNamingAttributes[] = {"cn", "ou", "o", "c", "l", "dc", "uid"};
// Those of them that a server indexes from the start (Debian's slapd: cn and uid, equality).
constexpr std::string_view kIndexedNamingAttributes[] = {"cn", "uid"};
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

// Appends the comparisons that find a child named by a value of its own text under any naming
// attribute: those of cn and uid by value, the others by the DN such a child would have below
// the parent (parent: its DN as a filter value). The value is escaped once as a filter value,
// and once as an RDN value and then as a filter value ("t=" and "," need no escaping there).
void AppendNamedChildTerms(const std::string& value, const std::string& parent,
                           std::string* filter) {
  const std::string escaped = EscapeFilterValue(value, false);
  const std::string rdn = DnOf(DirName{{"cn", value}});
  const std::string rdnValue = EscapeFilterValue(std::string_view(rdn).substr(3), false);
  for (std::string_view attribute : kNamingAttributes) {
    const bool indexed = std::find(std::begin(kIndexedNamingAttributes),
                                   std::end(kIndexedNamingAttributes),
                                   attribute) != std::end(kIndexedNamingAttributes);
    if (indexed) {
      *filter += '(';
      *filter += attribute;
      *filter += '=';
      *filter += escaped;
      *filter += ')';
      continue;
    }
    // A country's name is two characters (its syntax): no child is named c= by another value.
    if (attribute == "c" && value.size() != 2) continue;
    *filter += "(entryDN=";
    *filter += attribute;
    *filter += '=';
    *filter += rdnValue;
    *filter += ',';
    *filter += parent;
    *filter += ')';
  }
}

}  // namespace

std::string NamingValuesFilter(const std::string& parentDn, const std::vector<std::string>& values,
                               bool byEntryDn) {
  const std::string parent = byEntryDn ? EscapeFilterValue(parentDn, false) : std::string();
  std::string filter = "(|";
  for (const std::string& value : values) {
    if (IsOwnValueText(value)) {
      if (byEntryDn) {
        AppendNamedChildTerms(value, parent, &filter);
      } else {
        AppendNamingTerms(value, &filter);
      }
      continue;
    }
    // A component joining values names an entry that holds each of them, under types a
    // typeless name does not give: one of them under a naming attribute brings it. (Its DN has
    // the types of every value, so it is not asked for by entryDN.)
    AnyJoinedValue("", value, [&filter](std::string_view, std::string_view one) {
      AppendNamingTerms(one, &filter);
      return false;
    });
  }
  return filter + ")";
}

std::string UnlistedNamesFilter(const std::string& searchFilter) {
  std::string filter = "(&(!" + searchFilter + ")(|";
  for (std::string_view attribute : kNamingAttributes) {
    filter += '(';
    filter += attribute;
    filter += "=*)";
  }
  return filter + "))";
}

std::string ProtectedNameFilter(const std::string& aclAttribute, std::string_view name) {
  return "(" + aclAttribute + "=*#" + EscapeFilterValue(name, false) + ")";
}

}  // namespace larkspur
