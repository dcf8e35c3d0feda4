#include "platform/process/ProcessLauncher.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

std::error_code lastError(int code) { return {code, std::generic_category()}; }

// Owns a posix_spawn file-actions and attribute pair for one spawn.
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        // The child must not inherit a blocked signal mask or ignored SIGPIPE
        // from whichever thread of ours starts it.
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGQUIT);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

std::expected<pid_t, std::error_code> spawn(const std::vector<std::string>& argv, SpawnSetup& setup) {
    if (argv.empty() || argv.front().empty()) {
        return std::unexpected(lastError(EINVAL));
    }
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        pointers.push_back(const_cast<char*>(arg.c_str()));
    }
    pointers.push_back(nullptr);
    pid_t pid = -1;
    // glibc reports a failed exec (missing program, no permission) as the
    // spawn's own result, so no child is left to reap in that case.
    const int result = posix_spawnp(&pid, pointers[0], &setup.actions, &setup.attributes, pointers.data(), environ);
    if (result != 0) {
        return std::unexpected(lastError(result));
    }
    return pid;
}

int waitForExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

void readAll(int fd, ProcessOutput& out) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        // Keep draining past the bound so that the child never blocks on a full pipe.
        const size_t room = ProcessLauncher::maxOutputBytes - out.output.size();
        const size_t kept = std::min(room, size_t(n));
        out.output.append(buffer, kept);
        out.truncated = out.truncated || kept < size_t(n);
    }
}

class SystemProcessLauncher final : public ProcessLauncher {
public:
    std::expected<void, std::error_code> start(const std::vector<std::string>& argv) override {
        SpawnSetup setup;
        const auto pid = spawn(argv, setup);
        if (!pid) {
            return std::unexpected(pid.error());
        }
        // Reap the child whenever it ends so that it does not linger as a zombie.
        std::thread([child = *pid] { waitForExit(child); }).detach();
        return {};
    }

    std::expected<void, std::error_code> startWithFallback(const std::vector<std::string>& argv,
                                                           const std::vector<std::string>& fallback) override {
        SpawnSetup setup;
        const auto pid = spawn(argv, setup);
        if (!pid) {
            return start(fallback);
        }
        // The thread that reaps the first program decides on the fallback, so
        // no caller waits and no child is left a zombie.
        std::thread([this, child = *pid, fallback] {
            if (waitForExit(child) != 0) {
                (void)start(fallback);
            }
        }).detach();
        return {};
    }

    std::expected<ProcessOutput, std::error_code> run(const std::vector<std::string>& argv) override {
        int pipeEnds[2];
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
            return std::unexpected(lastError(errno));
        }
        SpawnSetup setup;
        posix_spawn_file_actions_adddup2(&setup.actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&setup.actions, pipeEnds[1], STDERR_FILENO);
        const auto pid = spawn(argv, setup);
        ::close(pipeEnds[1]);
        if (!pid) {
            ::close(pipeEnds[0]);
            return std::unexpected(pid.error());
        }
        ProcessOutput out;
        readAll(pipeEnds[0], out);
        ::close(pipeEnds[0]);
        out.exitCode = waitForExit(*pid);
        return out;
    }
};

} // namespace

ProcessLauncher& systemProcessLauncher() {
    static SystemProcessLauncher launcher;
    return launcher;
}

} // namespace platform
