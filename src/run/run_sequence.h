#pragma once

namespace larkspur {

/// The program from start to end: never returns normally; the run ends through Terminate.
int RunSequence(int argc, char** argv);

}  // namespace larkspur
