#pragma once

#include <cstdint>

namespace larkspur {

/// Room in trusteeCanonName: 257 characters, the '.' the grant puts in front, and the terminator.
inline constexpr int kTrusteeCanonSize = 259;

/// Does all directory work of a run on the objects that match the target:
/// lists, grants or removes rights. Ends the run with Terminate(1) when the
/// last directory status is a failure; sets runSettings.interrupted on ESC.
/// Returns 1 when the directory refused a grant or a removal with a code that is none of
/// the outcomes the walk reports as such (the object or trustee does not exist, rights
/// already assigned, no such attribute or value), such as a full disk or a lost server; else 0.
std::int16_t ModifyObject(const char* attributeName, std::uint32_t aclRights,
                          const char* rightsList, const char* objectName,
                          const char* objectCanonName, char* trusteeCanonName);

}  // namespace larkspur
