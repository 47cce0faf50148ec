#include "directory/rules/acl_value_text.h"

#include "directory/rules/dn_text.h"
#include "directory/rules/nds_name.h"
#include "directory/rules/tree_compare.h"
#include "pc/ascii_run.h"

#include <array>
#include <charconv>
#include <cstdint>

namespace larkspur {
namespace {

constexpr std::array<std::string_view, 3> kRightsNames = {
    "[Entry Rights]", "[All Attributes Rights]", "[SMS Rights]"};

bool HasControlByte(std::string_view text) {
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

// Writes text over to, in its room: names parsed one after another mostly have parts of the
// same lengths.
void WriteOver(std::string_view text, std::string* to) {
  to->resize(text.size());
  text.copy(to->data(), text.size());
}

}  // namespace

std::string_view RightsPseudoAttribute(std::string_view text) {
  // Values mostly spell the name as it is written here.
  for (std::string_view name : kRightsNames) {
    if (name == text) return name;
  }
  for (std::string_view name : kRightsNames) {
    if (EqualsNoCase(name, text)) return name;
  }
  return {};
}

bool ParseAclSubject(std::string_view subject, DirName* name, std::string* fault) {
  // Most subjects are plain DNs, printable ASCII and so UTF-8: their components are taken as
  // they are written, into the room of the name's components.
  PlainDn plain;
  if (SplitPlainDn(subject, &plain)) {
    if (name != nullptr) {
      name->resize(plain.size);
      for (std::size_t i = 0; i < plain.size; ++i) {
        WriteOver(plain.parts[i].type, &(*name)[i].type);
        WriteOver(plain.parts[i].value, &(*name)[i].value);
      }
    }
    return true;
  }
  std::string dnFault;
  if (!IsValidUtf8(subject) || !DnTextToName(subject, name, &dnFault)) {
    *fault = "ACL subject is not a valid DN (" +
             (dnFault.empty() ? std::string("bad UTF-8") : dnFault) + ")";
    return false;
  }
  return true;
}

bool ParseAclValueText(std::string_view text, AclValueText* value, DirName* subjectName,
                       std::string* fault) {
  if (subjectName != nullptr) subjectName->clear();
  const std::size_t first = text.find('#');
  const std::size_t second = first == std::string_view::npos ? first : text.find('#', first + 1);
  // The subject is a DN, which may hold '#' itself; the attribute name never does, so it is
  // whatever follows the last '#'.
  const std::size_t last = text.rfind('#');
  if (second == std::string_view::npos || last <= second) {
    *fault = "ACL value is not privileges#scope#subject#attribute";
    return false;
  }
  const std::string_view privileges = text.substr(0, first);
  const std::string_view scope = text.substr(first + 1, second - first - 1);
  const std::string_view subject = text.substr(second + 1, last - second - 1);
  const std::string_view attr = text.substr(last + 1);

  std::uint32_t mask = 0;
  const auto [end, ec] =
      std::from_chars(privileges.data(), privileges.data() + privileges.size(), mask);
  if (privileges.empty() || ec != std::errc() || end != privileges.data() + privileges.size() ||
      privileges.front() == '+' || privileges.front() == '-') {
    *fault = "ACL privileges are not a decimal 32-bit number";
    return false;
  }
  // Values mostly spell the scope in lower case, as they are written.
  if (scope == "subtree" || EqualsNoCase(scope, "subtree")) {
    value->subtree = true;
  } else if (scope == "entry" || EqualsNoCase(scope, "entry")) {
    value->subtree = false;
  } else {
    *fault = "ACL scope is neither entry nor subtree";
    return false;
  }
  if (subject.empty()) {
    *fault = "ACL subject is empty";
    return false;
  }
  value->specialSubject = {};
  if (subject.front() == '[') {
    value->specialSubject = StandardBracketedName(subject);
    if (value->specialSubject.empty()) {
      *fault = "ACL subject is an unknown bracketed name";
      return false;
    }
  } else if (subjectName != nullptr && !ParseAclSubject(subject, subjectName, fault)) {
    return false;
  }
  // Printable ASCII holds no control byte and is UTF-8: most names are looked at no further.
  const bool plain = PrintableAsciiRun(attr) == attr.size();
  if (attr.empty() || (!plain && (HasControlByte(attr) || !IsValidUtf8(attr)))) {
    *fault = "ACL protected attribute name is empty or not text";
    return false;
  }
  if (attr.front() == '[' && RightsPseudoAttribute(attr).empty()) {
    *fault = "ACL protected attribute is an unknown bracketed name";
    return false;
  }
  value->privileges = mask;
  value->subject = subject;
  value->protectedAttrName = attr;
  return true;
}

void SplitCheckedAclValue(std::string_view text, AclValueText* value) {
  // A checked value starts with its decimal privileges and its scope, "subtree" or "entry" in
  // some letter case, each followed by a '#'; the scope's length tells which it is.
  std::uint32_t mask = 0;
  std::size_t first = 0;
  for (; text[first] != '#'; ++first) {
    mask = mask * 10 + static_cast<std::uint32_t>(text[first] - '0');
  }
  value->privileges = mask;
  value->subtree = text[first + 6] != '#';
  const std::size_t second = first + (value->subtree ? 8 : 6);
  // The attribute name follows the last '#', which it never holds; it is short, and the subject
  // before it long, so the '#' is looked for from the end.
  std::size_t last = text.size() - 1;
  while (text[last] != '#') --last;
  value->subject = text.substr(second + 1, last - second - 1);
  value->specialSubject = {};
  if (!value->subject.empty() && value->subject.front() == '[') {
    value->specialSubject = StandardBracketedName(value->subject);
  }
  value->protectedAttrName = text.substr(last + 1);
}

std::string FormatAclValueText(std::uint32_t privileges, bool subtree, std::string_view subject,
                               std::string_view protectedAttrName) {
  std::string text;
  FormatAclValueText(privileges, subtree, subject, protectedAttrName, &text);
  return text;
}

void FormatAclValueText(std::uint32_t privileges, bool subtree, std::string_view subject,
                        std::string_view protectedAttrName, std::string* text) {
  char digits[16];
  const auto written = std::to_chars(digits, digits + sizeof digits, privileges);
  text->assign(digits, written.ptr);
  text->append(subtree ? "#subtree#" : "#entry#");
  text->append(subject);
  text->push_back('#');
  text->append(protectedAttrName);
}

bool ParseStoredAclValue(std::string_view text, StoredAclValue* value) {
  AclValueText parsed;
  std::string fault;
  if (!ParseAclValueText(text, &parsed, &value->subject, &fault)) return false;
  value->protectedAttrName = std::string(parsed.protectedAttrName);
  value->specialSubject = std::string(parsed.specialSubject);
  value->privileges = parsed.privileges;
  value->subjectId = kRootEntry;
  return true;
}

}  // namespace larkspur
