#pragma once

#include <span>

namespace larkspur {

struct RunInputs;

/// The option letters; a letter followed by ':' takes an argument.
inline constexpr const char* kOptionString = "cCdDfFoOqQsSvVxXZa:A:n:N:r:R:t:T:";

/// Puts the run state, every option flag and the option scanner back to their start.
void ResetOptions(RunInputs& inputs);

/// Applies one letter from GetOption with its argument (null when it takes none). A value
/// longer than its field ends the run with a message and Terminate(1).
void ApplyOption(int letter, const char* argument, RunInputs& inputs);

/// Shows the conflicting-option messages (colour 12), each counted in errorCount.
void CheckConflicts(RunInputs& inputs);

/// Shows the usage text piece by piece in colour 10.
void ShowUsage();

/// The pieces of the usage text, in order.
std::span<const char* const> UsagePieces();

/// Fills the attribute, rights and trustee with placeholders for -v and flags them given.
void ApplyViewDefaults(RunInputs& inputs);

}  // namespace larkspur
