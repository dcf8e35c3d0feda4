#include "trelvin/app/CommandLine.h"

#include "trelvin/app/TrelvinApplication.h"
#include "vandril/app/Application.h"
#include "vandril/core/Logger.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <utility>

namespace trelvin {

GraphicsApi graphicsApiFromText(std::string_view text) {
    if (text == "gl" || text == "opengl" || text == "ogl") {
        return GraphicsApi::OpenGL;
    }
    return GraphicsApi::Direct3D11;
}

std::variant<CommandLine, CommandLineExit> parseCommandLine(int argc, char** argv) {
    CommandLine commandLine;
    CLI::App parser{"trelvin: a shader playground"};
    parser.add_option("-g,--graphicsapi", commandLine.graphicsApi, "gl, zarn")->type_name("<api>");
    parser.add_option("workspace", commandLine.workspace, "workspace file")->type_name("<workspace_file>");
    try {
        parser.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Asking for help is no error: only a bad command line is logged.
        if (error.get_exit_code() != 0) {
            consoleLogger->error(error.what());
        }
        // Prints the help text, or the error message, and gives the parser's code (0 for help).
        const int code = parser.exit(error);
        return CommandLineExit{code == 0 ? 0 : 1};
    }
    return commandLine;
}

bool main(int argc, char** argv) {
    auto parsed = parseCommandLine(argc, argv);
    if (const auto* exit = std::get_if<CommandLineExit>(&parsed)) {
        return exit->exitCode != 0;
    }
    CommandLine& commandLine = std::get<CommandLine>(parsed);

    Application* application = Application::instance();
    Application::StartupInfo info{"Oskeld", "trelvin", graphicsApiFromText(commandLine.graphicsApi)};
    if (!application->startup(std::move(info))) {
        consoleLogger->error("Failed to initialize application");
        return true;
    }
    application->implementation = std::make_unique<TrelvinApplication>(std::move(commandLine.workspace));
    application->implementation->application = application;
    application->implementation->init();
    application->run();
    // Shader programs may still be compiling on task workers when the loop
    // ends; the process's static objects (the plug-in's compiler helpers
    // among them) must not go while they run.
    application->finishTasks();
    return false;
}

} // namespace trelvin
