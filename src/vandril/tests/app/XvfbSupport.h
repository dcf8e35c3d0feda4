#pragma once
// TEST FIXTURES for whole programs on a real X server: a child process read
// through a pipe, a virtual X server (Xvfb) of the test's own, screen and
// window read-back, and the lookup of a program's mapped window.

#include "platform/testsupport/OwnXServer.h"
#include "platform/testsupport/ScopedEnvironment.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace apptest {

// A child process whose standard output and error come through one pipe.
class Child {
public:
    explicit Child(const std::vector<std::string>& argv, int extraFd = -1, int extraTarget = -1) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        if (extraFd >= 0) {
            posix_spawn_file_actions_adddup2(&actions, extraFd, extraTarget);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out = fds[0];
    }
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) {
            close(out);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Reads output until `text` has appeared or the deadline passes.
    bool waitFor(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (output.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readSome(int(left.count()))) {
                return output.find(text) != std::string::npos;
            }
        }
        return true;
    }
    // Reads to the end and reaps the child; its exit code, or -1.
    int finish() {
        while (readSome(30000)) {
        }
        int status = 0;
        const pid_t reaped = waitpid(pid, &status, 0);
        pid = -1;
        return reaped > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Reads output until the child has ended or `limit` passes, and reaps
    // it: its exit code, -1 when a signal ended it, nothing while it runs.
    std::optional<int> finishWithin(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            const pid_t reaped = waitpid(pid, &status, WNOHANG);
            if (reaped == pid) {
                pid = -1;
                while (readSome(0)) {
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (reaped != 0 || left.count() <= 0) {
                return std::nullopt;
            }
            // Output, the end of the pipe, or at most 50 ms before asking again.
            if (!readSome(int(std::min<long long>(left.count(), 50)))) {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left.count(), 50)));
            }
        }
    }

    pid_t pid = -1;
    int out = -1;
    std::string output;

private:
    bool readSome(int timeoutMs) {
        pollfd p{out, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t n = read(out, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        output.append(buffer, size_t(n));
        return true;
    }
};

using testsupport::xvfbInstalled;

// Asks `done` every 50 ms until it holds or `limit` passes; whether it held.
// For what another process reaches (a window mapped, a pixel drawn) with no
// event to wait on.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return done();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// An X server of the test's own (Xvfb on a free display number) and this
// process's connection to it.
class VirtualDisplay {
public:
    VirtualDisplay() : VirtualDisplay(1280, 1024) {}
    // A server whose one screen is `width` x `height`.
    VirtualDisplay(int width, int height) : server(width, height) {
        if (!server.name().empty()) {
            name = server.name();
            display = XOpenDisplay(name.c_str());
        }
    }
    ~VirtualDisplay() {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // The screen as a binary PPM; with `window`, that window's contents
    // alone. A window drawn through the graphics driver reads black in a
    // picture of the root window, so a test of a program's window passes it.
    void saveScreenshot(const std::filesystem::path& file, ::Window window = 0) {
        const ::Window source = window != 0 ? window : DefaultRootWindow(display);
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, source, &attributes) == 0) {
            return;
        }
        XImage* image = XGetImage(display, source, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                  AllPlanes, ZPixmap);
        if (image == nullptr) {
            return;
        }
        if (FILE* f = std::fopen(file.c_str(), "wb")) {
            std::fprintf(f, "P6\n%d %d\n255\n", attributes.width, attributes.height);
            for (int y = 0; y < attributes.height; ++y) {
                for (int x = 0; x < attributes.width; ++x) {
                    const unsigned long pixel = XGetPixel(image, x, y);
                    const unsigned char rgb[3] = {uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)};
                    std::fwrite(rgb, 1, 3, f);
                }
            }
            std::fclose(f);
        }
        XDestroyImage(image);
    }

    testsupport::OwnXServer server;
    std::string name;
    ::Display* display = nullptr;
};

// Starts `argv` as a program on `display`: SDL's X11 driver, settings under
// `configHome`. This process's environment is as it was afterwards.
inline std::unique_ptr<Child> startOnDisplay(const std::vector<std::string>& argv, const std::string& display,
                                             const std::filesystem::path& configHome) {
    const char* current = std::getenv("DISPLAY");
    const std::string savedDisplay = current != nullptr ? current : "";
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    auto child = std::make_unique<Child>(argv);
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("XDG_CONFIG_HOME");
    if (savedDisplay.empty()) {
        unsetenv("DISPLAY");
    } else {
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    }
    return child;
}

using testing_support::ScopedEnvironment;

// A display that no server serves: Xvfb takes the lowest free number, and
// nothing here runs fifty thousand of them. Tests check that no socket is there.
inline const std::string kUnservedDisplay = ":59999";
inline bool displayServed(const std::string& display) {
    return std::filesystem::exists("/tmp/.X11-unix/X" + display.substr(1));
}

// Sanitizer options `current` (may be null) with leak checking turned off.
inline std::string withoutLeakCheck(const char* current) {
    return std::string(current != nullptr && current[0] != '\0' ? std::string(current) + ":" : "") + "detect_leaks=0";
}

// Starts `argv` with no display to show a window on: DISPLAY names `display`
// (a server that is not there) or is unset when that is empty, and SDL
// chooses its video driver itself. Settings go under `configHome`; leaks are
// not checked, as a program that cannot start leaves its libraries' memory.
inline std::unique_ptr<Child> startWithoutDisplay(const std::vector<std::string>& argv, const std::string& display,
                                                  const std::filesystem::path& configHome) {
    ScopedEnvironment environment;
    if (display.empty()) {
        environment.unset("DISPLAY");
    } else {
        environment.set("DISPLAY", display);
    }
    environment.unset("WAYLAND_DISPLAY");
    environment.unset("SDL_VIDEODRIVER");
    environment.set("XDG_CONFIG_HOME", configHome.string());
    environment.set("ASAN_OPTIONS", withoutLeakCheck(std::getenv("ASAN_OPTIONS")));
    return std::make_unique<Child>(argv);
}

// The colour of one pixel of a window as 0xRRGGBB (a 24-bit visual), or
// 0xFFFFFFFF when it cannot be read.
inline uint32_t readPixel(::Display* display, ::Window window, int x, int y) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return 0xFFFFFFFFu;
    }
    const uint32_t pixel = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
    XDestroyImage(image);
    return pixel;
}

// The pixels of the `width` x `height` rectangle at (x, y) of `window` as
// 0xRRGGBB (a 24-bit visual), row by row, read in one request; empty when
// they cannot be read.
inline std::vector<uint32_t> readPixels(::Display* display, ::Window window, int x, int y, int width, int height) {
    std::vector<uint32_t> pixels;
    XImage* image = XGetImage(display, window, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return pixels;
    }
    pixels.reserve(size_t(width) * size_t(height));
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            pixels.push_back(uint32_t(XGetPixel(image, column, row)) & 0xFFFFFFu);
        }
    }
    XDestroyImage(image);
    return pixels;
}

// Writes `pixels` (0xRRGGBB, row by row, `width` a row) as a binary PPM.
inline void savePpm(const std::filesystem::path& file, const std::vector<uint32_t>& pixels, int width) {
    if (width <= 0 || pixels.size() % size_t(width) != 0) {
        return;
    }
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fprintf(f, "P6\n%d %zu\n255\n", width, pixels.size() / size_t(width));
        for (const uint32_t pixel : pixels) {
            const unsigned char rgb[3] = {uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)};
            std::fwrite(rgb, 1, 3, f);
        }
        std::fclose(f);
    }
}

// Whether two 0xRRGGBB colours differ by at most `tolerance` in each channel.
inline bool coloursWithin(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) {
            return false;
        }
    }
    return true;
}

// Whether two 0xRRGGBB colours differ by at most 1 in each channel.
inline bool coloursNear(uint32_t a, uint32_t b) { return coloursWithin(a, b, 1); }

// A left click through XTest at (x, y) of `window`: the pointer moves there,
// then the button is pressed and released about 100 ms apart, so that the
// program sees them in separate frames, as a person clicks.
inline void clickAt(::Display* display, ::Window window, int x, int y) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    XTestFakeMotionEvent(display, 0, attributes.x + x, attributes.y + y, CurrentTime);
    XFlush(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

// The last mapped top-level window for which `matches(window, attributes)`
// holds, or 0. `matches` is asked only about viewable windows.
template <typename Predicate> ::Window findMappedWindowWhere(::Display* display, Predicate matches) {
    ::Window root = DefaultRootWindow(display);
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display, children[i], &a) != 0 && a.map_state == IsViewable &&
                matches(children[i], a)) {
                found = children[i];
            }
        }
        XFree(children);
    }
    return found;
}

// The mapped top-level window of that size, or 0.
inline ::Window findMappedWindow(::Display* display, int width, int height) {
    return findMappedWindowWhere(display, [&](::Window, const XWindowAttributes& a) {
        return a.width == width && a.height == height;
    });
}

} // namespace apptest
