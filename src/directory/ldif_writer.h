#pragma once

#include <string>
#include <string_view>

namespace larkspur {

/// Appends one attribute line "type: value", or "type:: base64" when the value cannot stand as
/// plain LDIF text (line breaks, NUL, a leading space, colon or '<', a trailing space, bytes
/// outside printable ASCII). Long lines are folded; every line ends with lineEnd. Returns false
/// when out of memory.
bool AppendLdifLine(std::string* out, std::string_view type, std::string_view value,
                    std::string_view lineEnd = "\n");

}  // namespace larkspur
