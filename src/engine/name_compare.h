#pragma once

namespace larkspur {

/// Returns true when the texts are equal, letters A to Z without case and nothing else folded.
bool SameNameNoCase(const char* a, const char* b);

/// As SameNameNoCase, each component compared without its type: "UID=jdoe.People" and
/// "jdoe.CN=People" are the same name. A '=' escaped with a backslash is part of a value.
bool SameNameAnyType(const char* a, const char* b);

}  // namespace larkspur
