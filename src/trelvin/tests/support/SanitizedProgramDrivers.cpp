// Linked into the program only in the sanitizer build, for the whole-program
// tests: keeps the EGL and GLX drivers loaded for the life of the process and
// gives LeakSanitizer libdbus's suppression, as the framework's test programs
// do (their reasons are in src/vandril/tests/support). Leaks of the
// program's own code are still reported.
#include "support/KeepDriversLoaded.h"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {

const bool driversKept = [] {
    keepDriversLoaded();
    return true;
}();

} // namespace
