#pragma once
// The debugger output stream: text handed to it reaches an attached debugger
// (written to standard error while one is attached) and goes nowhere otherwise.

#include <string_view>

namespace platform {

// True while a tracer (a debugger) is attached to this process.
bool isDebuggerAttached();

// Writes `text` to standard error when a debugger is attached; does nothing otherwise.
void writeDebugOutput(std::string_view text);

// Writes all of `text` to the descriptor `fd`, continuing after partial writes
// and writes interrupted by a signal; false at the first other failure.
bool writeAll(int fd, std::string_view text);

} // namespace platform
