#include "support/server_ldif.h"

#include "directory/file/ldif_reader.h"

// ldif.h uses FILE without declaring it.
#include <cstdio>

#include <ldap.h>
#include <ldif.h>

#include <array>
#include <utility>
#include <vector>

namespace larkspur::testing {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Long attribute names and the short ones they stand for.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kAliases = {{
    {"commonName", "cn"},
    {"surname", "sn"},
    {"organizationName", "o"},
    {"organizationalUnitName", "ou"},
    {"countryName", "c"},
    {"localityName", "l"},
    {"userid", "uid"},
    {"domainComponent", "dc"},
    {"stateOrProvinceName", "st"},
    {"streetAddress", "street"},
}};

// Returns the attribute's short name in lower case, its options dropped.
std::string AttributeKey(std::string_view type) {
  type = type.substr(0, type.find(';'));
  for (const auto& [name, shortName] : kAliases) {
    if (SameNoCase(name, type)) type = shortName;
  }
  std::string key(type);
  for (char& c : key) c = Lower(c);
  return key;
}

// Returns the value as the servers' caseIgnoreMatch compares it (for ASCII text): spaces at the
// ends dropped, runs of spaces as one, letters in lower case.
std::string Folded(std::string_view value) {
  std::string folded;
  bool space = false;
  for (char c : value) {
    if (c == ' ') {
      space = !folded.empty();
      continue;
    }
    if (space) folded += ' ';
    space = false;
    folded += Lower(c);
  }
  return folded;
}

// NDS class names and the LDAP classes that stand for them on a server.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kNdsClasses = {{
    {"User", "inetOrgPerson"},
    {"Organizational Unit", "organizationalUnit"},
    {"Organization", "organization"},
    {"Group", "groupOfNames"},
    {"Country", "country"},
    {"Locality", "locality"},
    {"Organizational Role", "organizationalRole"},
    {"Top", "top"},
}};

// The LDAP classes whose required attributes the converter fills in, with the naming
// attributes they allow (space-separated short names).
struct LdapClass {
  std::string_view name;
  std::string_view must;
  std::string_view naming;
};
constexpr std::array<LdapClass, 16> kLdapClasses = {{
    {"inetOrgPerson", "cn sn", "cn sn uid ou o l st"},
    {"organizationalPerson", "cn sn", "cn sn ou l st"},
    {"person", "cn sn", "cn sn"},
    {"organizationalUnit", "ou", "ou l st"},
    {"organization", "o", "o l st"},
    {"groupOfNames", "member cn", "cn o ou"},
    {"groupOfUniqueNames", "uniqueMember cn", "cn o ou"},
    {"country", "c", "c"},
    {"locality", "", "l st street"},
    {"organizationalRole", "cn", "cn ou l st"},
    {"larkspurTop", "", "cn ou o l c uid dc"},
    {"domain", "dc", "dc o l st"},
    {"dcObject", "dc", "dc"},
    {"uidObject", "uid", "uid"},
    {"top", "", ""},
    {"larkspurAclHolder", "", ""},
}};

const LdapClass* FindLdapClass(std::string_view name) {
  for (const LdapClass& c : kLdapClasses) {
    if (SameNoCase(c.name, name)) return &c;
  }
  return nullptr;
}

// Returns the words of a space-separated list.
std::vector<std::string_view> Words(std::string_view list) {
  std::vector<std::string_view> words;
  while (!list.empty()) {
    const std::size_t space = list.find(' ');
    words.push_back(list.substr(0, space));
    list = space == std::string_view::npos ? std::string_view() : list.substr(space + 1);
  }
  return words;
}

// One attribute line of an entry, copied out of the reader.
struct Line {
  std::string type;
  std::string value;
  std::size_t rawBegin = 0;
  std::size_t rawEnd = 0;
};

// One value of the entry's naming component.
struct NamingValue {
  std::string type;
  std::string value;
};

// Returns the values of the DN's first component; false when the DN does not parse.
bool FirstComponent(const std::string& dn, std::vector<NamingValue>* values) {
  LDAPDN parsed = nullptr;
  if (ldap_str2dn(dn.c_str(), &parsed, LDAP_DN_FORMAT_LDAPV3) != LDAP_SUCCESS) return false;
  if (parsed == nullptr || parsed[0] == nullptr) {
    ldap_dnfree(parsed);
    return false;
  }
  for (LDAPAVA** ava = parsed[0]; *ava != nullptr; ++ava) {
    // A value written as BER in hex has no text form to add.
    if (((*ava)->la_flags & LDAP_AVA_BINARY) != 0) continue;
    values->push_back({std::string((*ava)->la_attr.bv_val, (*ava)->la_attr.bv_len),
                       std::string((*ava)->la_value.bv_val, (*ava)->la_value.bv_len)});
  }
  ldap_dnfree(parsed);
  return true;
}

// Appends "type: value" as LDIF, base64 when the value cannot stand as plain text.
void PutValue(std::string_view type, std::string_view value, std::string* out) {
  const std::string typeText(type);
  char* line = ldif_put_wrap(LDIF_PUT_VALUE, typeText.c_str(), value.data(), value.size(),
                             LDIF_LINE_WIDTH_MAX);
  if (line == nullptr) return;
  out->append(line);
  ber_memfree(line);
}

// The entry being converted: its lines as read, and what the server form adds.
class EntryConversion {
 public:
  EntryConversion(std::string_view text, std::vector<Line> lines, std::size_t dnIndex,
                  std::string_view aclAttribute)
      : text_(text), lines_(std::move(lines)), dnIndex_(dnIndex), aclAttribute_(aclAttribute) {}

  // Returns false when the entry cannot be converted (its DN does not parse).
  bool Convert(std::size_t recordBegin, std::size_t recordEnd, std::string* out) {
    const std::string& dn = lines_[dnIndex_].value;
    std::vector<NamingValue> naming;
    if (!FirstComponent(dn, &naming)) return false;
    MapClasses();
    for (const NamingValue& v : naming) {
      if (!HasValue(AttributeKey(v.type), v.value)) Add(v.type, v.value);
    }
    AddRequiredValues(dn, naming);
    if (!NamingAllowed(naming)) AddClass("extensibleObject");
    Write(recordBegin, recordEnd, out);
    return true;
  }

 private:
  bool IsClassLine(const Line& line) const { return AttributeKey(line.type) == "objectclass"; }

  bool HasClass(std::string_view name) const {
    for (const std::string& c : classes_) {
      if (SameNoCase(c, name)) return true;
    }
    return false;
  }

  void AddClass(std::string_view name) {
    if (!HasClass(name)) classes_.emplace_back(name);
  }

  // Fills classes_ with the entry's classes as LDAP names, and the classes the server needs.
  void MapClasses() {
    bool acl = false;
    for (const Line& line : lines_) {
      if (SameNoCase(std::string_view(line.type).substr(0, line.type.find(';')), aclAttribute_)) {
        acl = true;
      }
      if (!IsClassLine(line)) continue;
      std::string_view name = line.value;
      for (const auto& [nds, ldap] : kNdsClasses) {
        if (SameNoCase(nds, name)) name = ldap;
      }
      AddClass(name);
    }
    bool structural = false;
    for (const std::string& c : classes_) {
      if (!SameNoCase(c, "top")) structural = true;
    }
    if (!structural) AddClass("larkspurTop");
    if (acl) AddClass("larkspurAclHolder");
  }

  // Returns the first value of the attribute (by short name), from the file or added.
  const std::string* FirstValue(const std::string& key) const {
    for (const Line& line : lines_) {
      if (AttributeKey(line.type) == key) return &line.value;
    }
    for (const Line& line : added_) {
      if (AttributeKey(line.type) == key) return &line.value;
    }
    return nullptr;
  }

  bool HasValue(const std::string& key, std::string_view value) const {
    const std::string folded = Folded(value);
    for (const std::vector<Line>* lines : {&lines_, &added_}) {
      for (const Line& line : *lines) {
        // A value with options (cn;lang-en) does not name the entry.
        if (line.type.find(';') == std::string::npos && AttributeKey(line.type) == key &&
            Folded(line.value) == folded) {
          return true;
        }
      }
    }
    return false;
  }

  // Adds a value, under the attribute name the entry already uses for it (a server refuses
  // cn and commonName side by side).
  void Add(std::string_view type, std::string_view value) {
    const std::string key = AttributeKey(type);
    for (const std::vector<Line>* lines : {&lines_, &added_}) {
      for (const Line& line : *lines) {
        if (line.type.find(';') == std::string::npos && AttributeKey(line.type) == key) {
          type = line.type;
        }
      }
    }
    Line line;
    line.type = std::string(type);
    line.value = std::string(value);
    added_.push_back(std::move(line));
  }

  // Adds what the known classes require and the entry lacks: a group's member is the group
  // itself, a surname the common name, anything else the naming value.
  void AddRequiredValues(const std::string& dn, const std::vector<NamingValue>& naming) {
    const std::string dnValue = naming.empty() ? std::string() : naming[0].value;
    for (const std::string& name : classes_) {
      const LdapClass* known = FindLdapClass(name);
      if (known == nullptr) continue;
      for (std::string_view must : Words(known->must)) {
        const std::string key = AttributeKey(must);
        if (FirstValue(key) != nullptr) continue;
        if (key == "member" || key == "uniquemember") {
          Add(must, dn);
        } else if (key == "sn" && FirstValue("cn") != nullptr) {
          Add(must, *FirstValue("cn"));
        } else if (!dnValue.empty()) {
          Add(must, dnValue);
        }
      }
    }
  }

  // Returns false when the known classes allow none of the naming attributes of the DN.
  bool NamingAllowed(const std::vector<NamingValue>& naming) const {
    std::vector<std::string_view> allowed;
    for (const std::string& name : classes_) {
      const LdapClass* known = FindLdapClass(name);
      // A class the table does not know may allow anything.
      if (known == nullptr) return true;
      for (std::string_view word : Words(known->naming)) allowed.push_back(word);
    }
    for (const NamingValue& v : naming) {
      const std::string key = AttributeKey(v.type);
      bool found = false;
      for (std::string_view word : allowed) found = found || word == key;
      if (!found) return false;
    }
    return true;
  }

  void Write(std::size_t recordBegin, std::size_t recordEnd, std::string* out) const {
    std::string classLines;
    for (const std::string& c : classes_) PutValue("objectClass", c, &classLines);
    // The classes go where the first class line was (right after the dn when there was none);
    // every other line stays as written, comments included.
    std::size_t at = recordBegin;
    bool classesWritten = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      const Line& line = lines_[i];
      if (IsClassLine(line)) {
        out->append(text_.substr(at, line.rawBegin - at));
        at = line.rawEnd;
        if (!classesWritten) out->append(classLines);
        classesWritten = true;
      } else if (i == dnIndex_ && !HasClassLine()) {
        out->append(text_.substr(at, line.rawEnd - at));
        at = line.rawEnd;
        if (out->back() != '\n') out->push_back('\n');
        out->append(classLines);
        classesWritten = true;
      }
    }
    out->append(text_.substr(at, recordEnd - at));
    if (!out->empty() && out->back() != '\n') out->push_back('\n');
    for (const Line& line : added_) PutValue(line.type, line.value, out);
  }

  bool HasClassLine() const {
    for (const Line& line : lines_) {
      if (IsClassLine(line)) return true;
    }
    return false;
  }

  std::string_view text_;
  std::vector<Line> lines_;
  std::size_t dnIndex_;
  std::string_view aclAttribute_;
  std::vector<std::string> classes_;  // the entry's classes as the server holds them
  std::vector<Line> added_;           // values the server form adds, in order
};

// Converts one record; false when it passes through as written.
// Converts the record reader stands at, of which it reads every line; false when it passes
// through as written.
bool ConvertRecord(std::string_view text, LdifRecordReader* reader, std::string_view aclAttribute,
                   std::string* out) {
  const std::size_t begin = reader->RecordBegin();
  std::vector<Line> lines;
  LdifAttribute attribute;
  std::string fault;
  unsigned long faultLine = 0;
  LdifStep step;
  while ((step = reader->Next(&attribute, &fault, &faultLine)) == LdifStep::Attribute) {
    if (attribute.separator) return false;
    Line line;
    line.type = std::string(attribute.type);
    line.value = std::string(attribute.value);
    line.rawBegin = attribute.rawBegin;
    line.rawEnd = attribute.rawEnd;
    lines.push_back(std::move(line));
  }
  if (step == LdifStep::Fault) return false;
  // The version line may open the first record.
  std::size_t dnIndex = 0;
  if (!lines.empty() && SameNoCase(lines[0].type, "version")) dnIndex = 1;
  if (dnIndex >= lines.size() || !SameNoCase(lines[dnIndex].type, "dn")) return false;
  if (lines[dnIndex].value.empty()) return false;
  for (const Line& line : lines) {
    if (SameNoCase(line.type, "changetype")) return false;
  }
  EntryConversion entry(text, std::move(lines), dnIndex, aclAttribute);
  return entry.Convert(begin, reader->Offset(), out);
}

}  // namespace

std::string ServerLdif(std::string_view fileLdif, const ServerLdifOptions& options) {
  std::string out;
  out.reserve(fileLdif.size() + fileLdif.size() / 4);
  LdifRecordReader reader(fileLdif);
  std::size_t at = 0;
  while (reader.NextRecord()) {
    // Empty lines and comments between records stay as they are.
    const std::size_t begin = reader.RecordBegin();
    out.append(fileLdif.substr(at, begin - at));
    std::string converted;
    const bool isConverted = ConvertRecord(fileLdif, &reader, options.aclAttribute, &converted);
    reader.SkipRecord();
    if (isConverted) {
      out.append(converted);
    } else {
      out.append(fileLdif.substr(begin, reader.Offset() - begin));
    }
    at = reader.Offset();
  }
  out.append(fileLdif.substr(at));
  return out;
}

}  // namespace larkspur::testing
