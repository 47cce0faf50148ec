#pragma once

namespace larkspur {

/// Returns true when the texts are equal with the letters A to Z compared without regard to
/// case; no other character is folded.
bool SameNameNoCase(const char* a, const char* b);

}  // namespace larkspur
