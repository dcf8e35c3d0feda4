#include "platform/debugout/DebugOutput.h"

#include <atomic>
#include <cerrno>
#include <limits>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace platform {

namespace {

// Linux reports the attached tracer's process id in /proc/self/status.
bool readTracerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) {
            return line.find_first_not_of(" \t0", 10) != std::string::npos;
        }
    }
    return false;
}

// Every log record asks, so the answer is read from /proc at most once a
// second; a debugger attached in between is noticed within that second.
bool tracerAttachedRecently() {
    using Clock = std::chrono::steady_clock;
    static std::atomic<int64_t> checkedAt{std::numeric_limits<int64_t>::min()};
    static std::atomic<bool> attached{false};
    const int64_t now = Clock::now().time_since_epoch().count();
    const int64_t second = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)).count();
    int64_t last = checkedAt.load(std::memory_order_relaxed);
    if (last == std::numeric_limits<int64_t>::min() || now - last >= second) {
        if (checkedAt.compare_exchange_strong(last, now, std::memory_order_relaxed)) {
            attached.store(readTracerAttached(), std::memory_order_relaxed);
        }
    }
    return attached.load(std::memory_order_relaxed);
}

} // namespace

bool isDebuggerAttached() { return readTracerAttached(); }

void writeDebugOutput(std::string_view text) {
    if (!tracerAttachedRecently()) {
        return;
    }
    writeAll(STDERR_FILENO, text);
}

bool writeAll(int fd, std::string_view text) {
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue; // a signal arrived before anything was written
        }
        if (n <= 0) {
            return false;
        }
        written += size_t(n);
    }
    return true;
}

} // namespace platform
