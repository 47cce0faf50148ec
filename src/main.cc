/*
 * Hands the command line to RunSequence, whose result becomes the exit status.
 */
#include "run/run_sequence.h"

int main(int argc, char** argv) { return larkspur::RunSequence(argc, argv); }
