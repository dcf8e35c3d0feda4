// A minimal program over the shared entry point: logs one trace record naming
// its arguments and returns false, as both programs' mains do.
#include "vandril/core/EntryPoint.h"
#include "vandril/core/Logger.h"

namespace probe {

bool main(int argc, char** argv) {
    consoleLogger->trace("entry probe started with {} argument(s), first '{}'", argc - 1,
                         argc > 1 ? argv[1] : "");
    return false;
}

} // namespace probe

int main(int argc, char** argv) { return runProgram(argc, argv, probe::main); }
