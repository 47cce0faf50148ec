#pragma once

namespace larkspur {

/// Returns true when the texts are equal, letters A to Z without case and nothing else folded.
bool SameNameNoCase(const char* a, const char* b);

}  // namespace larkspur
