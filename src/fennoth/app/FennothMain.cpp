#include "fennoth/app/FennothMain.h"

#include "fennoth/app/CommandLine.h"
#include "fennoth/app/FennothApplication.h"
#include "vandril/app/Application.h"
#include "vandril/core/Logger.h"

#include <CLI/CLI.hpp>

namespace fennoth {

bool main(int argc, char** argv) {
    return runViewer(argc, argv,
                     [](std::filesystem::path file) { return std::make_unique<FennothApplication>(std::move(file)); });
}

bool runViewer(int argc, char** argv, const ViewerFactory& makeViewer) {
    CLI::App cli("Texture Inspection Program", "");
    cli.set_help_flag("-h,--help", "Print this help message and exit");
    FennothCommandLine options;
    cli.add_option("file", options.file, "Image file")->type_name("TEXT");
    cli.add_option("-g,--graphicsapi", options.graphicsApi, "gl, zarn")->type_name("<api>");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Asking for help is no error: only a bad command line is logged.
        if (error.get_exit_code() != 0) {
            consoleLogger->error("{}", error.what());
        }
        // Help is a success; any other parse error is not.
        return cli.exit(error) != 0;
    }

    Application* application = Application::instance();
    if (!application->startup({"Oskeld", "fennoth", graphicsApiFromOption(options.graphicsApi)})) {
        consoleLogger->error("Failed to initialize application");
        return true;
    }
    std::unique_ptr<FennothApplication> viewer = makeViewer(std::move(options.file));
    FennothApplication& shown = *viewer;
    application->implementation = std::move(viewer);
    application->implementation->application = application;
    application->implementation->init();
    application->run();
    // A converter that never ends would hold the wait below forever.
    shown.stopDialogWork();
    // Shader programs may still be compiling on task workers when the loop
    // ends; the process's static objects (the plug-in's compiler helpers
    // among them) must not go while they run.
    application->finishTasks();
    return false;
}

} // namespace fennoth
