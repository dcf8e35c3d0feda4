#pragma once
// The process entry shared by both programs: builds the "console" logger, then
// runs the program's own main. Each program's ::main is one call to runProgram.

// A program's main: takes the process arguments, returns false (0) on every path.
using ProgramMain = bool (*)(int argc, char** argv);

// Returns the program's result, zero-extended, as the process exit code.
int runProgram(int argc, char** argv, ProgramMain programMain);
