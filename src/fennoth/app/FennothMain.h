#pragma once
// The viewer's main: reads the command line, starts the application with the
// viewer's names and graphics API and runs it with a FennothApplication.

#include <filesystem>
#include <functional>
#include <memory>

class FennothApplication;

namespace fennoth {

// False (exit code 0) after help or a normal quit; true (exit code 1) after a
// command-line error or a failed start-up.
bool main(int argc, char** argv);

// Builds the viewer's application object for the file named on the command
// line (empty for none).
using ViewerFactory = std::function<std::unique_ptr<FennothApplication>(std::filesystem::path file)>;

// main with the application object that `makeViewer` builds: the test build's
// viewer passes one that adds its script driver.
bool runViewer(int argc, char** argv, const ViewerFactory& makeViewer);

} // namespace fennoth
