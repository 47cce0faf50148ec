#pragma once

#include <cstdint>

namespace larkspur {

/// Room in trusteeCanonName: 257 characters, the '.' the grant puts in front, and the terminator.
inline constexpr int kTrusteeCanonSize = 259;

/// Does all directory work of a run on the objects that match the target:
/// lists, grants or removes rights. Ends the run with Terminate(1) when the
/// last directory status is a failure; sets runSettings.interrupted on ESC.
void ModifyObject(const char* attributeName, std::uint32_t aclRights,
                  const char* rightsList, const char* objectName,
                  const char* objectCanonName, char* trusteeCanonName);

}  // namespace larkspur
