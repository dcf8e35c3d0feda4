// The texture viewer's process entry.

#include "fennoth/app/FennothMain.h"
#include "vandril/core/EntryPoint.h"

int main(int argc, char** argv) { return runProgram(argc, argv, fennoth::main); }
