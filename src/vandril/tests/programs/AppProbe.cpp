// A program on the application framework for the start-up, plug-in and
// whole-program tests. It starts the way the programs do and reports what
// happens on standard output as "probe: ..." lines next to the log.
//
// Options:
//   --api N           start with GraphicsApi N (default 1)
//   --cwd DIR         make DIR the working directory first
//   --switch-to N     request a switch to API N in the first frame
//   --quit-after N    push a quit event (with forceQuit) after N frames
//   --deny-quits N    canQuit answers false to the first N quit requests
// Exit code 1 when start-up failed, 0 otherwise.

#include "vandril/app/Application.h"
#include "vandril/core/EntryPoint.h"
#include "vandril/core/Logger.h"
#include "vandril/render/SamplerHashSelector.h"

#include "../support/KeepDriversLoaded.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

struct Options {
    int api = 1;
    std::string cwd;
    int switchTo = 0;
    int quitAfter = 0;
    int denyQuits = 0;
};

void say(const std::string& line) {
    std::printf("probe: %s\n", line.c_str());
    std::fflush(stdout);
}

class ProbeImplementation : public AppImplementation {
public:
    explicit ProbeImplementation(const Options& options) : options_(options) {}

    void init() override {
        say("init");
        connectInput();
    }
    void update() override {
        ++frames_;
        if (frames_ == 1 && options_.switchTo != 0) {
            application->requestedGraphicsApi = GraphicsApi(options_.switchTo);
        }
        if (options_.quitAfter != 0 && frames_ == options_.quitAfter) {
            application->forceQuit = true;
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    }
    void shutdown() override {
        say("shutdown");
        connections_.clear();
    }
    void reinit() override {
        say("reinit cwd=" + std::filesystem::current_path().string());
        connectInput();
    }
    bool canQuit() override {
        const bool answer = quitRequests_++ >= options_.denyQuits;
        say(std::string("canQuit ") + (answer ? "true" : "false"));
        return answer;
    }

private:
    void connectInput() {
        Window& window = *application->window;
        say("window " + std::to_string(window.pixelSize.x) + "x" + std::to_string(window.pixelSize.y) +
            " scale " + std::to_string(window.dpiScale));
        connections_.push_back(window.keyboard.pressed.connect(this, &ProbeImplementation::onKeyPressed));
        connections_.push_back(window.mouse.pressed.connect(this, &ProbeImplementation::onButtonPressed));
    }
    void onKeyPressed(const Keyboard&, Keyboard::Key key) { say("key pressed " + std::to_string(int(key))); }
    void onButtonPressed(Mouse&, MouseButton button) { say("button pressed " + std::to_string(int(button))); }

    Options options_;
    int frames_ = 0;
    int quitRequests_ = 0;
    std::vector<Lib::ConnectionRef> connections_;
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--api") {
            options.api = std::atoi(value);
        } else if (name == "--cwd") {
            options.cwd = value;
        } else if (name == "--switch-to") {
            options.switchTo = std::atoi(value);
        } else if (name == "--quit-after") {
            options.quitAfter = std::atoi(value);
        } else if (name == "--deny-quits") {
            options.denyQuits = std::atoi(value);
        }
    }
    return options;
}

bool probeMain(int argc, char** argv) {
    const Options options = parse(argc, argv);
    if (!options.cwd.empty()) {
        std::filesystem::current_path(options.cwd);
    }
    Application* application = Application::instance();
    if (!application->startup({"VandrilTests", "AppProbe", GraphicsApi(options.api)})) {
        consoleLogger->error("Failed to initialize application");
        say(std::string("selectSamplerHash ") + (selectSamplerHash == nullptr ? "null" : "set"));
        say(std::string("window ") + (application->window ? "exists" : "none"));
        return true;
    }
    application->implementation = std::make_unique<ProbeImplementation>(options);
    application->implementation->application = application;
    application->implementation->init();
    application->run();
    say("loop ended");
    return false;
}

} // namespace

int main(int argc, char** argv) {
    keepDriversLoaded();
    return runProgram(argc, argv, probeMain);
}
