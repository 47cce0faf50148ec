#include "directory/file/ldif_writer.h"

#include "pc/ascii_run.h"

// ldif.h uses FILE without declaring it.
#include <cstdio>

#include <ldap.h>
#include <ldif.h>

namespace larkspur {
namespace {

// Lines the library writes as "type: value" and nothing else: short enough not to be folded
// (it folds at 78 characters), and a value of printable ASCII that neither starts with a space,
// colon or '<' nor ends with a space.
bool IsShortPlainLine(std::string_view type, std::string_view value) {
  if (value.empty() || type.size() + 2 + value.size() >= LDIF_LINE_WIDTH) return false;
  if (value.front() == ' ' || value.front() == ':' || value.front() == '<' || value.back() == ' ') {
    return false;
  }
  return PrintableAsciiRun(value) == value.size();
}

}  // namespace

bool IsPlainLdifLine(std::string_view type, std::string_view value) {
  return IsShortPlainLine(type, value);
}

bool AppendLdifLine(std::string* out, std::string_view type, std::string_view value,
                    std::string_view lineEnd) {
  // Most lines of a journal or a fold are such lines, and need no call into the library.
  if (IsShortPlainLine(type, value)) {
    out->append(type).append(": ").append(value).append(lineEnd);
    return true;
  }
  const std::string name(type);
  char* text = ldif_put_wrap(LDIF_PUT_VALUE, name.c_str(), value.data(), value.size(), 0);
  if (text == nullptr) return false;
  // The library ends each (folded) line with '\n'.
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\n') {
      out->append(lineEnd);
    } else {
      out->push_back(*p);
    }
  }
  ber_memfree(text);
  return true;
}

}  // namespace larkspur
