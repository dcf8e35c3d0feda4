#include "fennoth/tests/scripted/TestDriver.h"

#include "vandril/core/Logger.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

std::unique_ptr<TestDriver> TestDriver::fromEnvironment(SDL_Window* window) {
    const char* script = std::getenv(kScriptVariable);
    if (script == nullptr || *script == '\0' || window == nullptr) {
        return nullptr;
    }
    if (consoleLogger) {
        consoleLogger->info("Test driver: reading {}", script);
    }
    return std::make_unique<TestDriver>(script, SDL_GetWindowID(window));
}

TestDriver::TestDriver(std::filesystem::path script, uint32_t windowId)
    : script_(std::move(script)), windowId_(windowId) {}

void TestDriver::step() {
    readNewLines();
    if (!frames_.empty()) {
        const std::function<void()> frame = std::move(frames_.front());
        frames_.pop_front();
        frame();
    }
}

void TestDriver::readNewLines() {
    // Only what follows the last read: the test appends while the program runs.
    std::ifstream in(script_, std::ios::binary);
    if (!in) {
        return;
    }
    in.seekg(std::streamoff(readOffset_));
    std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    readOffset_ += chunk.size();
    partialLine_ += chunk;
    for (size_t end; (end = partialLine_.find('\n')) != std::string::npos;) {
        std::string line = partialLine_.substr(0, end);
        partialLine_.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            queueLine(line);
        }
    }
}

void TestDriver::queueLine(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    // The rest of the line after one blank, for texts and paths.
    const std::string rest = line.size() > command.size() + 1 ? line.substr(command.size() + 1) : std::string();
    int x = 0;
    int y = 0;
    if (command == "move" && (words >> x >> y)) {
        frames_.push_back([this, x, y] { pushMouseMotion(x, y); });
    } else if (command == "click" && (words >> x >> y)) {
        // Separate frames, so that the program sees the pointer over the
        // target before the press, and the press before the release.
        frames_.push_back([this, x, y] { pushMouseMotion(x, y); });
        frames_.push_back([this] { pushButton(true); });
        frames_.push_back([this] { pushButton(false); });
    } else if (command == "wheel" && (words >> y)) {
        frames_.push_back([this, y] {
            SDL_Event event{};
            event.type = SDL_MOUSEWHEEL;
            event.wheel.windowID = windowId_;
            event.wheel.y = y;
            event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
            SDL_PushEvent(&event);
        });
    } else if (command == "key" && SDL_GetKeyFromName(rest.c_str()) != SDLK_UNKNOWN) {
        const SDL_Keycode key = SDL_GetKeyFromName(rest.c_str());
        frames_.push_back([this, key] { pushKey(key, true); });
        frames_.push_back([this, key] { pushKey(key, false); });
    } else if (command == "text" && !rest.empty()) {
        frames_.push_back([this, rest] {
            SDL_Event event{};
            event.type = SDL_TEXTINPUT;
            event.text.windowID = windowId_;
            // SDL's text events hold at most 31 bytes and a terminator.
            std::strncpy(event.text.text, rest.c_str(), sizeof event.text.text - 1);
            SDL_PushEvent(&event);
        });
    } else if (command == "drop" && !rest.empty()) {
        frames_.push_back([this, rest] {
            SDL_Event event{};
            event.type = SDL_DROPFILE;
            event.drop.windowID = windowId_;
            // Freed by whoever handles the event, as SDL's own drops are.
            event.drop.file = SDL_strdup(rest.c_str());
            if (SDL_PushEvent(&event) != 1) {
                SDL_free(event.drop.file);
            }
        });
    } else if (command == "mark" && !rest.empty()) {
        frames_.push_back([rest] {
            if (consoleLogger) {
                consoleLogger->info("Test driver: mark {}", rest);
            }
        });
    } else if (consoleLogger) {
        consoleLogger->warn("Test driver: skipped '{}'", line);
    }
}

void TestDriver::pushMouseMotion(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = windowId_;
    event.motion.x = x;
    event.motion.y = y;
    event.motion.xrel = x - mouseX_;
    event.motion.yrel = y - mouseY_;
    mouseX_ = x;
    mouseY_ = y;
    SDL_PushEvent(&event);
}

void TestDriver::pushButton(bool down) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = windowId_;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = mouseX_;
    event.button.y = mouseY_;
    SDL_PushEvent(&event);
}

void TestDriver::pushKey(SDL_Keycode key, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = windowId_;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&event);
}
