#pragma once
// The playground's command line: an optional graphics API ("-g,--graphicsapi")
// and an optional workspace file (one positional). Parsed with CLI11.

#include "vandril/render/GraphicsApi.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace trelvin {

struct CommandLine {
    // As given; empty when the option is absent.
    std::string graphicsApi;
    // Empty when no workspace file is given.
    std::filesystem::path workspace;
};

// Help was asked for, or the command line was wrong; the parser's text has
// been printed and the error logged. `exitCode` is 0 for help, 1 otherwise.
struct CommandLineExit {
    int exitCode = 1;
};

// "gl", "opengl" and "ogl" name OpenGL (exact, case-sensitive); any other
// text, and the empty one, Direct3D 11.
GraphicsApi graphicsApiFromText(std::string_view text);

std::variant<CommandLine, CommandLineExit> parseCommandLine(int argc, char** argv);

// The program: parses the command line, starts the application for the chosen
// API, attaches the playground and runs the main loop. Returns false (exit
// code 0) after help and a normal end, true (1) after a command-line error or
// a failed start-up.
bool main(int argc, char** argv);

} // namespace trelvin
