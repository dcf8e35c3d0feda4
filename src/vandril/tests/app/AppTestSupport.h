#pragma once
// TEST FIXTURES for the application framework: SDL on its offscreen video
// driver, scratch folders beside the build's programs, the recording plug-in
// variants, and SDL event records.

#include "../support/KeepDriversLoaded.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace apptest {

namespace fs = std::filesystem;

// SDL's video and events on the offscreen driver (EGL, no X server) while alive.
class OffscreenSdl {
public:
    OffscreenSdl() {
        keepDriversLoaded();
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ok = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    }
    ~OffscreenSdl() { SDL_Quit(); }
    OffscreenSdl(const OffscreenSdl&) = delete;
    OffscreenSdl& operator=(const OffscreenSdl&) = delete;
    bool ok = false;
};

// A fresh folder under the build tree (the same file system as the programs,
// so they can be hard-linked in), removed again at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        static std::atomic<int> counter = 0;
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name() + "." +
                           std::to_string(getpid()) + "." + std::to_string(counter++);
        for (char& c : name) {
            c = c == '/' ? '_' : c;
        }
        path = fs::path(APP_SCRATCH_DIR) / name;
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    fs::path path;
};

// The library file of a plug-in variant ("zarn", "opengl", "no-context", ...).
inline fs::path pluginFile(const std::string& variant) {
    for (const auto& entry : fs::directory_iterator(fs::path(TEST_PLUGIN_DIR) / variant)) {
        if (entry.path().extension() == ".so") {
            return entry.path();
        }
    }
    return {};
}

// Copies a variant into `folder` under the name `file` (libzarn.so, libopengl.so).
inline void installPlugin(const std::string& variant, const fs::path& folder, const std::string& file) {
    fs::copy_file(pluginFile(variant), folder / file, fs::copy_options::overwrite_existing);
}

inline std::string readText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline SDL_Event keyEvent(uint32_t type, SDL_Keycode sym, bool repeat = false) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = sym;
    event.key.repeat = repeat ? 1 : 0;
    return event;
}

inline SDL_Event windowEvent(uint8_t id, int32_t data1 = 0, int32_t data2 = 0) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = id;
    event.window.data1 = data1;
    event.window.data2 = data2;
    return event;
}

inline SDL_Event buttonEvent(uint32_t type, uint8_t button) {
    SDL_Event event{};
    event.type = type;
    event.button.button = button;
    return event;
}

inline SDL_Event motionEvent(int32_t x, int32_t y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

inline SDL_Event wheelEvent(int32_t y) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = y;
    return event;
}

// The event owns a copy of the text, as SDL's own drop events do.
inline SDL_Event dropEvent(const char* file) {
    SDL_Event event{};
    event.type = SDL_DROPFILE;
    event.drop.file = SDL_strdup(file);
    return event;
}

} // namespace apptest
