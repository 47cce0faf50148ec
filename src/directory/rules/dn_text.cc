#include "directory/rules/dn_text.h"

#include "directory/rules/nds_name.h"
#include "directory/rules/rdn_values.h"
#include "directory/rules/tree_compare.h"
#include "pc/ascii_run.h"

#include <ldap.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace larkspur {

namespace {

constexpr std::array<std::string_view, 5> kLdapNames = {
    "countryName", "organizationName", "organizationalUnitName", "localityName", "commonName"};

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Returns true when type is name in any case (type not empty).
bool IsName(std::string_view type, std::string_view name) {
  return type.size() == name.size() && FoldLetter(type[0]) == FoldLetter(name[0]) &&
         EqualsNoCase(type, name);
}

// A byte that stands for itself anywhere in a value and never starts an escape, a separator, a
// hexadecimal value or a quoted one: printable ASCII but \ " + , ; < > # and =. (The parser
// takes # and = inside a value as they are too; leaving them to it keeps the rule short.)
constexpr bool IsPlainValueByte(unsigned char c) {
  if (!IsPlainChar(c)) return false;
  switch (c) {
    case '\\':
    case '"':
    case '+':
    case ',':
    case ';':
    case '<':
    case '>':
    case '#':
    case '=':
      return false;
    default:
      return true;
  }
}

constexpr bool IsTypeByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// Every dn of a tree goes through these, so they are looked up in a table.
template <typename Test>
constexpr std::array<bool, 256> ByteTable(Test test) {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = test(static_cast<unsigned char>(c));
  return table;
}
constexpr std::array<bool, 256> kPlainValueBytes = ByteTable(IsPlainValueByte);
constexpr std::array<bool, 256> kTypeBytes = ByteTable(IsTypeByte);

bool In(const std::array<bool, 256>& table, char c) { return table[static_cast<unsigned char>(c)]; }

}  // namespace

// A plain DN: RDNs separated by a comma and any spaces after it; each RDN one type=value with
// nothing around the '=', the type a letter followed by letters, digits and hyphens, the value
// one or more plain bytes (above) that neither starts nor ends with a space. The parser reads
// such a DN to exactly these pieces, with no escape to undo; anything else is left to it.
bool SplitPlainRdn(std::string_view text, DnPart* part, std::size_t* rest) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i == n || !IsLetter(text[i])) return false;
  ++i;
  while (i < n && In(kTypeBytes, text[i])) ++i;
  if (i == n || text[i] != '=') return false;
  const std::size_t typeEnd = i++;
  const std::size_t valueBegin = i;
  while (i < n && In(kPlainValueBytes, text[i])) ++i;
  if (i == valueBegin || text[valueBegin] == ' ' || text[i - 1] == ' ') return false;
  *part = DnPart{text.substr(0, typeEnd), text.substr(valueBegin, i - valueBegin)};
  if (i < n) {
    if (text[i] != ',') return false;
    ++i;
    while (i < n && text[i] == ' ') ++i;
  }
  *rest = i;
  return true;
}

bool SplitPlainDn(std::string_view text, PlainDn* dn) {
  dn->size = 0;
  while (true) {
    if (dn->size == PlainDn::kMostParts) return false;
    std::size_t rest = 0;
    if (!SplitPlainRdn(text, &dn->parts[dn->size], &rest)) return false;
    const std::string_view value = dn->parts[dn->size++].value;
    if (value.data() + value.size() == text.data() + text.size()) return true;
    // A comma ends the part: another must follow.
    text.remove_prefix(rest);
  }
}

// Every attribute line of a tree asks these, so the lengths and first letters are compared
// before the whole names.
int NdsNamingType(std::string_view type) {
  // C, O, OU, L and CN, in that order: names of one or two letters.
  if (type.size() == 1) {
    switch (FoldLetter(type[0])) {
      case 'C':
        return 0;
      case 'O':
        return 1;
      case 'L':
        return 3;
      default:
        return -1;
    }
  }
  if (type.size() == 2) {
    const char first = FoldLetter(type[0]);
    const char second = FoldLetter(type[1]);
    if (first == 'O' && second == 'U') return 2;
    if (first == 'C' && second == 'N') return 4;
  }
  return -1;
}

int HeldNamingType(std::string_view attribute) {
  // The LDAP names are longer than the NDS ones.
  if (attribute.size() <= 2) return NdsNamingType(attribute);
  // Most attribute names have a length none of these has.
  constexpr std::uint32_t kLengths = [] {
    std::uint32_t lengths = 0;
    for (std::string_view name : kLdapNames) lengths |= std::uint32_t{1} << name.size();
    return lengths;
  }();
  if (attribute.size() >= 32 || (kLengths & (std::uint32_t{1} << attribute.size())) == 0) {
    return -1;
  }
  for (std::size_t i = 0; i < kLdapNames.size(); ++i) {
    if (IsName(attribute, kLdapNames[i])) return static_cast<int>(i);
  }
  return -1;
}

namespace {

// The most characters of a name, as the client interface holds it (MAX_DN_CHARS).
constexpr std::size_t kMostNameCharacters = 256;

// Reads one RDN of a parsed DN into a component: a multi-valued one joins its types and its
// values with '+' (see rdn_values.h). False with the fault for what no name can hold.
bool TakeRdn(LDAPRDN rdn, NameComponent* component, std::string* fault) {
  if (rdn[0] == nullptr) {
    *fault = "bad DN";
    return false;
  }
  for (int k = 0; rdn[k] != nullptr; ++k) {
    const LDAPAVA* ava = rdn[k];
    if ((ava->la_flags & LDAP_AVA_BINARY) != 0) {
      *fault = "hex-encoded value in a DN";
      return false;
    }
    // Any attribute may name an entry (dc=, uid=, ...); the parser has checked its syntax.
    const std::string_view type(ava->la_attr.bv_val, ava->la_attr.bv_len);
    const std::string_view value(ava->la_value.bv_val, ava->la_value.bv_len);
    if (value.empty() || value.find('\0') != std::string_view::npos) {
      *fault = "empty or NUL naming value";
      return false;
    }
    for (int j = 0; j < k; ++j) {
      if (IsName(type, std::string_view(rdn[j]->la_attr.bv_val, rdn[j]->la_attr.bv_len))) {
        *fault = "multi-valued RDN with the type " + std::string(type) + " twice";
        return false;
      }
    }
    if (k > 0) {
      component->type.push_back('+');
      component->value.push_back('+');
    }
    component->type.append(type);
    AppendJoinedValue(value, &component->value);
  }
  return true;
}

// Returns true when the full typed name, as the client writes it, has at most the characters
// a name may have.
bool FitsOnceJoined(const DirName& name) {
  const std::string text = RelativeNdsName(name, NdsContext{}, false);
  std::size_t characters = 0;
  for (char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return characters <= kMostNameCharacters;
}

}  // namespace

bool NamingValueMatches(std::string_view types, std::string_view joined, int comparedType,
                        const ValueMatch& match) {
  return AnyJoinedValue(types, joined, [&](std::string_view type, std::string_view value) {
    const bool compared = comparedType >= 0
                              ? ComparesNamingValue(comparedType, HeldNamingType(type))
                              : EqualsNoCase(type, match.attribute);
    return compared && MatchesPattern(match.pattern, value);
  });
}

bool DnTextToName(std::string_view text, DirName* name, std::string* fault) {
  if (name != nullptr) name->clear();
  if (text.empty()) {
    *fault = "empty DN";
    return false;
  }
  if (text.find('\0') != std::string_view::npos) {
    *fault = "NUL byte in a DN";
    return false;
  }
  PlainDn plain;
  if (SplitPlainDn(text, &plain)) {
    if (name != nullptr) {
      name->reserve(plain.size);
      for (std::size_t i = 0; i < plain.size; ++i) {
        name->push_back(
            NameComponent{std::string(plain.parts[i].type), std::string(plain.parts[i].value)});
      }
    }
    return true;
  }
  berval bv{text.size(), const_cast<char*>(text.data())};
  LDAPDN dn = nullptr;
  if (ldap_bv2dn(&bv, &dn, LDAP_DN_FORMAT_LDAPV3) != LDAP_SUCCESS || dn == nullptr) {
    if (dn != nullptr) ldap_dnfree(dn);
    *fault = "bad DN";
    return false;
  }
  bool ok = true;
  bool joined = false;
  // A check alone reads the name too: its length once joined decides as when it is kept.
  DirName checked;
  DirName* const out = name != nullptr ? name : &checked;
  for (int i = 0; ok && dn[i] != nullptr; ++i) {
    NameComponent component;
    ok = TakeRdn(dn[i], &component, fault);
    joined = joined || (ok && dn[i][1] != nullptr);
    if (ok) out->push_back(std::move(component));
  }
  const bool empty = dn[0] == nullptr;
  ldap_dnfree(dn);
  if (ok && empty) {
    *fault = "empty DN";
    ok = false;
  }
  if (ok && joined && !FitsOnceJoined(*out)) {
    *fault = "name longer than " + std::to_string(kMostNameCharacters) +
             " characters once the values of its multi-valued RDN are joined";
    ok = false;
  }
  if (!ok && name != nullptr) name->clear();
  return ok;
}

bool NameToDnText(const DirName& name, std::string* text) {
  text->clear();
  if (name.empty()) return true;
  // A component joining values is one RDN of several AVAs; their texts are taken apart first,
  // so that every AVA points at a text that stays put.
  std::vector<std::string> texts;
  std::vector<std::size_t> avaCounts;
  for (const NameComponent& c : name) {
    if (c.type.empty() || c.value.empty()) return false;
    std::size_t count = 0;
    const bool each = AnyJoinedValue(c.type, c.value, [&](std::string_view type,
                                                          std::string_view value) {
      if (type.empty() || value.empty()) return true;
      texts.emplace_back(type);
      texts.emplace_back(value);
      ++count;
      return false;
    });
    if (each) return false;
    avaCounts.push_back(count);
  }
  std::vector<LDAPAVA> avas(texts.size() / 2);
  std::vector<LDAPAVA*> rdnSlots(avas.size() + name.size(), nullptr);
  std::vector<LDAPRDN> rdns(name.size() + 1, nullptr);
  std::size_t ava = 0;
  std::size_t slot = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    rdns[i] = &rdnSlots[slot];
    for (std::size_t k = 0; k < avaCounts[i]; ++k, ++ava) {
      std::string& type = texts[2 * ava];
      std::string& value = texts[2 * ava + 1];
      avas[ava].la_attr = berval{type.size(), type.data()};
      avas[ava].la_value = berval{value.size(), value.data()};
      avas[ava].la_flags = LDAP_AVA_STRING;
      avas[ava].la_private = nullptr;
      rdnSlots[slot++] = &avas[ava];
    }
    ++slot;  // the RDN's terminator
  }
  berval out{0, nullptr};
  if (ldap_dn2bv(rdns.data(), &out, LDAP_DN_FORMAT_LDAPV3) != LDAP_SUCCESS ||
      out.bv_val == nullptr) {
    return false;
  }
  text->assign(out.bv_val, out.bv_len);
  ber_memfree(out.bv_val);
  return true;
}

}  // namespace larkspur
