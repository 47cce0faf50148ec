#pragma once

namespace larkspur {

/// What a long option where the options end asks for.
enum class LongOption { None, Help, Version };

/// Scans the options as the run will, without messages, and tells whether they end at
/// "--help" or "--version" (not the value of an option, as in -n --help). The scanner is left
/// at its start.
LongOption FindLongOption(int argc, char** argv);

/// Writes the usage text, and what it leaves out, to standard output (--help).
void PrintHelp();

/// Writes the program's name and version to standard output (--version).
void PrintVersion();

}  // namespace larkspur
