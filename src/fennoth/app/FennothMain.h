#pragma once
// The viewer's main: reads the command line, starts the application with the
// viewer's names and graphics API and runs it with a FennothApplication.

namespace fennoth {

// False (exit code 0) after help or a normal quit; true (exit code 1) after a
// command-line error or a failed start-up.
bool main(int argc, char** argv);

} // namespace fennoth
