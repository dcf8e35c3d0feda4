#pragma once
// Marks of a program's start, written to standard error with the steady
// clock's reading (seconds, the clock the launch benchmarks read) when the
// environment sets SUITE_STARTUP_TRACE: where the time from launch to the
// first pictures goes. Without it a mark costs one test of a flag.

#include <string_view>

// Whether marks are written (SUITE_STARTUP_TRACE set and not empty).
bool startupTraceOn();

// Writes "startup <seconds> <step>" when marks are written. Any thread.
void startupMark(std::string_view step);
