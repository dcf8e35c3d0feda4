#pragma once
// The program-wide logger "console": standard output, then the debugger output
// stream, level trace, records in the default pattern ending in "\r\n".
// Filled by the entry point before the program's main runs; any thread may log.

#include <memory>
#include <spdlog/spdlog.h>

extern std::shared_ptr<spdlog::logger> consoleLogger;

// Builds a logger of that kind (the plug-in builds its own the same way). It is
// not registered with spdlog's registry.
std::shared_ptr<spdlog::logger> makeConsoleLogger();
