#pragma once

#include <string>
#include <string_view>

namespace larkspur {

/// Appends "type: value", base64 when not plain LDIF text, folded; false when out of memory.
bool AppendLdifLine(std::string* out, std::string_view type, std::string_view value,
                    std::string_view lineEnd = "\n");

/// Returns true when AppendLdifLine writes type and value as "type: value" and the line end,
/// and nothing else.
bool IsPlainLdifLine(std::string_view type, std::string_view value);

}  // namespace larkspur
