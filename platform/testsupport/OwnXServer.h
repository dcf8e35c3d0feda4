#pragma once
// TEST SUPPORT: a virtual X server (Xvfb) of a test's own. Tests that read
// pixels of a window, or of the screen, run on one: on a server that other
// test programs share, their windows can lie over the test's window and the
// read returns what covers it. Xvfb picks a free display number itself and
// reports it through -displayfd, so servers that start side by side (test
// programs of one run, or runs in two checkouts) never ask for the same one.
// Header only: the X server is a child process, not a library to link.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace testsupport {

// Whether an Xvfb program is on the path; tests that need one skip without it.
inline bool xvfbInstalled() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

// Xvfb (one screen, 1280x1024 unless given, 24-bit, no TCP) for as long as
// this object lives, or until stop(); `name()` is its display (":N"), empty
// when it did not start. It never
// resets: by default a server resets each time its last client leaves, and a
// test that made its window while the reset after the previous test ran now
// and then drew into a window the server never showed (read back all black).
class OwnXServer {
public:
    OwnXServer() : OwnXServer(1280, 1024) {}
    OwnXServer(int width, int height) {
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        char* argv[] = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"), const_cast<char*>("3"),
                        const_cast<char*>("-screen"), const_cast<char*>("0"), const_cast<char*>(screen.c_str()),
                        const_cast<char*>("-nolisten"), const_cast<char*>("tcp"),
                        const_cast<char*>("-noreset"), nullptr};
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // Xvfb writes the number once it accepts connections; a loaded
        // machine may take a while to get there.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (pid_ > 0 && poll(&p, 1, 60000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        if (c == '\n' && !number.empty()) {
            name_ = ":" + number;
        }
    }
    ~OwnXServer() { stop(); }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    const std::string& name() const { return name_; }

    // Ends the server now, as a logout or a crash of the display would: its
    // clients' connections break. Ends it with SIGTERM, on which it removes
    // its socket and lock file, and reaps it (from the process that started
    // it; another one, a test's forked child, only ends it).
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            if (waitpid(pid_, nullptr, 0) == pid_) {
                pid_ = -1;
            }
        }
    }

private:
    pid_t pid_ = -1;
    std::string name_;
};

} // namespace testsupport
