#include "engine/comma_names.h"

#include <cstddef>

#include "pc/display.h"

namespace larkspur {

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsTypeChar(char c) { return IsLetter(c) || (c >= '0' && c <= '9') || c == '-'; }

// Where "type=" ends at the start of text (spaces before it allowed; the '=' may be escaped, as
// the client writes an '=' inside a value), 0 when there is none. *typeEnd is where the type ends.
std::size_t TypeAt(std::string_view text, std::size_t* typeEnd = nullptr) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  if (at == text.size() || !IsLetter(text[at])) return 0;
  while (at < text.size() && IsTypeChar(text[at])) ++at;
  if (typeEnd != nullptr) *typeEnd = at;
  if (at < text.size() && text[at] == '=') return at + 1;
  if (at + 1 < text.size() && text[at] == '\\' && text[at + 1] == '=') return at + 2;
  return 0;
}

// Where the next unescaped ',' of text stands from start on, or its size.
std::size_t NextComma(std::string_view text, std::size_t start) {
  for (std::size_t at = start; at < text.size(); ++at) {
    if (text[at] == '\\') {
      ++at;
    } else if (text[at] == ',') {
      return at;
    }
  }
  return text.size();
}

}  // namespace

bool IsCommaForm(std::string_view component) {
  if (TypeAt(component) == 0) return false;
  const std::size_t comma = NextComma(component, 0);
  return comma < component.size() && TypeAt(component.substr(comma + 1)) != 0;
}

std::string DottedForm(std::string_view component) {
  std::string dotted;
  for (std::size_t start = 0; start <= component.size();) {
    const std::size_t comma = NextComma(component, start);
    std::string_view part = component.substr(start, comma - start);
    std::size_t typeEnd = 0;
    const std::size_t valueStart = TypeAt(part, &typeEnd);
    if (!dotted.empty()) dotted += '.';
    if (valueStart != 0) {
      const std::size_t typeStart = part.find_first_not_of(' ');
      dotted.append(part.substr(typeStart, typeEnd - typeStart));
      dotted += '=';
      part.remove_prefix(valueStart);
    }
    for (std::size_t at = 0; at < part.size(); ++at) {
      if (part[at] == '\\' && at + 1 < part.size()) {
        // An escaped comma is a plain character of an NDS value; other escapes stay.
        if (part[at + 1] != ',') dotted += '\\';
        dotted += part[++at];
        continue;
      }
      if (part[at] == '.') dotted += '\\';
      dotted += part[at];
    }
    start = comma + 1;
  }
  return dotted;
}

void HintDottedForms(const char* name) {
  const std::string_view text(name);
  std::size_t start = 0;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (at < text.size() && text[at] == '\\') {
      if (at + 1 < text.size()) ++at;
      continue;
    }
    if (at < text.size() && text[at] != '.') continue;
    const std::string_view component = text.substr(start, at - start);
    if (IsCommaForm(component)) {
      StandardErrorWrite("Hint: NDS names are written with dots, not commas: " +
                         DottedForm(component) + "\n");
    }
    start = at + 1;
  }
}

}  // namespace larkspur
