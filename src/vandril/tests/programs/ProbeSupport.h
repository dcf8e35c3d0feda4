#pragma once
// TEST FIXTURE for the probe programs that whole-program tests run under Xvfb
// through the real graphics plug-in: their "probe: ..." report lines and the
// start-up of an application around one implementation.

#include "vandril/app/AppImplementation.h"
#include "vandril/app/Application.h"
#include "vandril/core/Logger.h"

#include <cstdio>
#include <memory>
#include <string>

inline void say(const std::string& line) {
    std::printf("probe: %s\n", line.c_str());
    std::fflush(stdout);
}

// Starts the application `name` on Direct3D 11, attaches `implementation`,
// calls its init and runs the loop. True (exit code 1) when start-up failed.
inline bool runProbeApplication(const char* name, std::unique_ptr<AppImplementation> implementation) {
    Application* application = Application::instance();
    if (!application->startup({"VandrilTests", name, GraphicsApi::Direct3D11})) {
        consoleLogger->error("Failed to initialize application");
        say("start-up failed");
        return true;
    }
    application->implementation = std::move(implementation);
    application->implementation->application = application;
    application->implementation->init();
    application->run();
    return false;
}
