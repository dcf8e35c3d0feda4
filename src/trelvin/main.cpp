#include "trelvin/app/CommandLine.h"
#include "vandril/core/EntryPoint.h"

int main(int argc, char** argv) { return runProgram(argc, argv, trelvin::main); }
