#include "vandril/core/StartupTrace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

bool startupTraceOn() {
    static const bool on = [] {
        const char* value = std::getenv("SUITE_STARTUP_TRACE");
        return value != nullptr && *value != '\0';
    }();
    return on;
}

void startupMark(std::string_view step) {
    if (!startupTraceOn()) {
        return;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // One call, so that marks of several threads stay whole lines.
    std::fprintf(stderr, "startup %.6f %.*s\n", seconds, int(step.size()), step.data());
}
