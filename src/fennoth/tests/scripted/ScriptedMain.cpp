// The test build's viewer (fennoth_scripted): the shipped program with the
// hooks its whole-program tests need, which the shipped program holds none of.
// With FENNOTH_TEST_SCRIPT naming a script file, the script's steps drive it
// (see TestDriver); with FENNOTH_OPEN_SECTIONS=1, the information panel's
// header sections that start closed are opened.

#include "fennoth/app/FennothApplication.h"
#include "fennoth/app/FennothMain.h"
#include "fennoth/tests/scripted/TestDriver.h"
#include "fennoth/ui/TextureInfoWindowUI.h"
#include "vandril/app/Application.h"
#include "vandril/core/EntryPoint.h"

#include <cstdlib>

namespace {

// The viewer with the script driver stepped after each frame's update.
class ScriptedViewer : public FennothApplication {
public:
    using FennothApplication::FennothApplication;

    void init() override {
        FennothApplication::init();
        Window* window = application->window.get();
        driver = TestDriver::fromEnvironment(window != nullptr ? window->sdlWindow.get() : nullptr);
    }
    void update() override {
        FennothApplication::update();
        if (driver) {
            driver->step();
        }
    }

private:
    std::unique_ptr<TestDriver> driver;
};

bool scriptedMain(int argc, char** argv) {
    if (const char* open = std::getenv("FENNOTH_OPEN_SECTIONS"); open != nullptr && open[0] == '1') {
        TextureInfoWindowUI::openSectionsAtStart = true;
    }
    return fennoth::runViewer(argc, argv, [](std::filesystem::path file) {
        return std::make_unique<ScriptedViewer>(std::move(file));
    });
}

} // namespace

int main(int argc, char** argv) { return runProgram(argc, argv, scriptedMain); }
