#pragma once

namespace larkspur {

/// Asks for a name (up to 256 characters) after the prompt; ESC ends the run with Terminate(0).
void AskForName(char* field, const char* prompt);

/// Trims both ends of a name; an empty name ends the run with Terminate(0).
void TrimName(char* field);

}  // namespace larkspur
