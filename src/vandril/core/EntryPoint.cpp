/*
 * Builds the console logger before running the program's main, whose true or false result becomes
 * exit code 1 or 0.
 */
#include "vandril/core/EntryPoint.h"

#include "vandril/core/Logger.h"

int runProgram(int argc, char** argv, ProgramMain programMain) {
    consoleLogger = makeConsoleLogger();
    const bool result = programMain(argc, argv);
    return static_cast<int>(static_cast<unsigned char>(result));
}
