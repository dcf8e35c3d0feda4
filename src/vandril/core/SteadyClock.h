#pragma once
// The steady clock's reading in nanoseconds, for frame times and waits.

#include <chrono>
#include <cstdint>

inline int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
