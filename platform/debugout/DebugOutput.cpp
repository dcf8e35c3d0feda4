#include "platform/debugout/DebugOutput.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace platform {

bool isDebuggerAttached() {
    // Linux reports the attached tracer's process id in /proc/self/status.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) {
            return std::stol(line.substr(10)) != 0;
        }
    }
    return false;
}

void writeDebugOutput(std::string_view text) {
    if (!isDebuggerAttached()) {
        return;
    }
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + written, text.size() - written);
        if (n <= 0) {
            return;
        }
        written += size_t(n);
    }
}

} // namespace platform
