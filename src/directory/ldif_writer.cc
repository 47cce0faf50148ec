#include "directory/ldif_writer.h"

// ldif.h uses FILE without declaring it.
#include <cstdio>

#include <ldap.h>
#include <ldif.h>

namespace larkspur {

bool AppendLdifLine(std::string* out, std::string_view type, std::string_view value,
                    std::string_view lineEnd) {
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
