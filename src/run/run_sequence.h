#pragma once

namespace larkspur {

/// The program from start to end; the run ends through Terminate. Returns 1 only when an
/// argument holds a character that code page 850 can not hold, before anything has started.
int RunSequence(int argc, char** argv);

}  // namespace larkspur
