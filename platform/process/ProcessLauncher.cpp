#include "platform/process/ProcessLauncher.h"

#include <algorithm>
#include <optional>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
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
    // `ownGroup`: the child leads a new process group, so that it can be
    // ended together with every process it starts.
    explicit SpawnSetup(bool ownGroup = false) {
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
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (ownGroup) {
            posix_spawnattr_setpgroup(&attributes, 0);
            flags |= POSIX_SPAWN_SETPGROUP;
        }
        posix_spawnattr_setflags(&attributes, flags);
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

// Waits until the group leader `pid` has ended without reaping it, then
// kills what is left of its process group. While the leader is unreaped its
// id cannot be handed to another process, so the kill reaches only the
// group's own members. A wait that fails otherwise (the child was reaped
// elsewhere, ECHILD) sends nothing: the id may then name another group.
void endGroup(pid_t pid) {
    siginfo_t info{};
    int result;
    while ((result = waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT)) < 0 && errno == EINTR) {
    }
    if (result == 0) {
        ::kill(-pid, SIGKILL);
    }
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

// One read of `fd`, tried again when a signal interrupts it.
ssize_t readRetrying(int fd, char* buffer, size_t size) {
    ssize_t n;
    do {
        n = ::read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

// Appends what one read of `fd` gave to `text`; false at the end of the
// stream or on an error other than an interruption.
bool readSome(int fd, std::string& text, bool& truncated) {
    char buffer[4096];
    const ssize_t n = readRetrying(fd, buffer, sizeof buffer);
    if (n <= 0) {
        return false;
    }
    // Keep draining past the bound so that the child never blocks on a full pipe.
    const size_t room = ProcessLauncher::maxOutputBytes - text.size();
    const size_t kept = std::min(room, size_t(n));
    text.append(buffer, kept);
    truncated = truncated || kept < size_t(n);
    return true;
}

// Reads both pipes until each has ended (the error pipe is -1 when merged),
// or until `wakeFd` (-1 for none) becomes readable while `stop` holds a stop
// request; returns whether it stopped. Both pipes are polled, so a child that
// fills one pipe while we wait on the other cannot stall.
bool readAll(int outputFd, int errorFd, ProcessOutput& out, int wakeFd = -1,
             const std::stop_token& stop = {}) {
    pollfd fds[3] = {{outputFd, POLLIN, 0}, {errorFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    std::string* texts[2] = {&out.output, &out.errorOutput};
    int open = errorFd < 0 ? 1 : 2;
    while (open > 0) {
        if (stop.stop_requested()) {
            return true;
        }
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && fds[i].revents != 0 && !readSome(fds[i].fd, *texts[i], out.truncated)) {
                fds[i].fd = -1; // poll skips negative descriptors
                --open;
            }
        }
    }
    return false;
}

// A pipe that a stop request writes one byte into, so that the poll of a
// streamed run wakes at once instead of looking at the token on a timer.
class WakePipe {
public:
    WakePipe() {
        if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
            fds_[0] = fds_[1] = -1;
        }
    }
    ~WakePipe() {
        for (int fd : fds_) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    bool valid() const { return fds_[0] >= 0; }
    int readEnd() const { return fds_[0]; }
    void wake() const {
        const char byte = 1;
        (void)!::write(fds_[1], &byte, 1);
    }

private:
    int fds_[2] = {-1, -1};
};

// Milliseconds until `deadline` for poll: -1 without a deadline, at least 0.
int pollTimeout(const std::optional<std::chrono::steady_clock::time_point>& deadline) {
    if (!deadline) {
        return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    return int(std::clamp<long long>(left.count(), 0, 1 << 30));
}

// Reads `fd` into `onOutput` until its end, a stop or the deadline.
// Returns whether it was stopped, and sets `timedOut` for the deadline.
bool streamOutput(int fd, const WakePipe& wake, const std::stop_token& stop,
                  const std::optional<std::chrono::steady_clock::time_point>& deadline,
                  const std::function<void(std::string_view)>& onOutput, bool& timedOut) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake.readEnd(), POLLIN, 0}};
    char buffer[4096];
    while (true) {
        if (stop.stop_requested()) {
            return true;
        }
        const int ready = ::poll(fds, 2, pollTimeout(deadline));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (ready == 0) {
            timedOut = true;
            return true;
        }
        if (fds[0].revents != 0) {
            const ssize_t n = readRetrying(fd, buffer, sizeof buffer);
            if (n <= 0) {
                return false;
            }
            onOutput(std::string_view(buffer, size_t(n)));
        }
    }
}

// Whether the unreaped child `pid` has ended, without reaping it.
bool hasEnded(pid_t pid) {
    siginfo_t info{};
    int result;
    while ((result = waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT)) < 0 && errno == EINTR) {
    }
    // A failed wait (reaped elsewhere) has nothing left to watch either.
    return result < 0 || info.si_pid == pid;
}

// After the child's output has ended (it closed its pipe, or a read failed),
// goes on watching the stop request and the deadline until the child ends by
// itself. Returns whether it was stopped, and sets `timedOut` for the
// deadline. The child's end is seen through a process descriptor; where the
// system has none (pidfd_open is Linux 5.3), the wait looks again every 50 ms.
bool awaitEnd(pid_t pid, const WakePipe& wake, const std::stop_token& stop,
              const std::optional<std::chrono::steady_clock::time_point>& deadline, bool& timedOut) {
    // Through syscall: glibc 2.36's <sys/pidfd.h> declares pidfd_open without C linkage for C++.
    const int processFd = int(::syscall(SYS_pidfd_open, pid, 0));
    pollfd fds[2] = {{wake.readEnd(), POLLIN, 0}, {processFd, POLLIN, 0}};
    bool stopped = false;
    while (!hasEnded(pid)) {
        if (stop.stop_requested()) {
            stopped = true;
            break;
        }
        int timeout = pollTimeout(deadline);
        if (processFd < 0) {
            timeout = timeout < 0 ? 50 : std::min(timeout, 50);
        }
        const int ready = ::poll(fds, processFd < 0 ? 1 : 2, timeout);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (deadline && std::chrono::steady_clock::now() >= *deadline && !hasEnded(pid)) {
            timedOut = stopped = true;
            break;
        }
        // A wake byte stays in the pipe; the token is what counts.
        if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
            char byte;
            (void)!::read(wake.readEnd(), &byte, 1);
        }
    }
    if (processFd >= 0) {
        ::close(processFd);
    }
    return stopped;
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

    std::expected<ProcessOutput, std::error_code> run(const std::vector<std::string>& argv,
                                                      ErrorStream errors) override {
        return collect(argv, errors, nullptr, {});
    }

    std::expected<ProcessOutput, std::error_code>
    runStoppable(const std::vector<std::string>& argv, ErrorStream errors, std::stop_token stop) override {
        WakePipe wake;
        if (!wake.valid()) {
            return std::unexpected(lastError(errno));
        }
        return collect(argv, errors, &wake, std::move(stop));
    }

    std::expected<StreamedRunEnd, std::error_code> runStreaming(const std::vector<std::string>& argv,
                                                                const std::function<void(std::string_view)>& onOutput,
                                                                std::stop_token stop,
                                                                std::chrono::milliseconds timeLimit) override {
        WakePipe wake;
        int outputPipe[2];
        if (!wake.valid() || pipe2(outputPipe, O_CLOEXEC) != 0) {
            return std::unexpected(lastError(errno));
        }
        std::optional<std::chrono::steady_clock::time_point> deadline;
        if (timeLimit.count() > 0) {
            deadline = std::chrono::steady_clock::now() + timeLimit;
        }
        SpawnSetup setup(true);
        posix_spawn_file_actions_adddup2(&setup.actions, outputPipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&setup.actions, outputPipe[1], STDERR_FILENO);
        const auto pid = spawn(argv, setup);
        ::close(outputPipe[1]);
        if (!pid) {
            ::close(outputPipe[0]);
            return std::unexpected(pid.error());
        }
        StreamedRunEnd end;
        {
            const std::stop_callback onStop(stop, [&wake] { wake.wake(); });
            end.stopped = streamOutput(outputPipe[0], wake, stop, deadline, onOutput, end.timedOut);
            // A child that closed its output (or handed it to another
            // process) may still run: it stays stoppable until it ends.
            if (!end.stopped) {
                end.stopped = awaitEnd(*pid, wake, stop, deadline, end.timedOut);
            }
        }
        if (end.stopped) {
            ::kill(-*pid, SIGKILL);
        }
        ::close(outputPipe[0]);
        endGroup(*pid);
        end.exitCode = waitForExit(*pid);
        return end;
    }

private:
    // run() and, with a wake pipe, runStoppable(): a stoppable child leads a
    // group of its own, which a stop kills as a whole before it is reaped.
    std::expected<ProcessOutput, std::error_code> collect(const std::vector<std::string>& argv,
                                                          ErrorStream errors, const WakePipe* wake,
                                                          std::stop_token stop) {
        int outputPipe[2];
        int errorPipe[2] = {-1, -1};
        if (pipe2(outputPipe, O_CLOEXEC) != 0) {
            return std::unexpected(lastError(errno));
        }
        if (errors == ErrorStream::Separate && pipe2(errorPipe, O_CLOEXEC) != 0) {
            const std::error_code error = lastError(errno);
            ::close(outputPipe[0]);
            ::close(outputPipe[1]);
            return std::unexpected(error);
        }
        SpawnSetup setup(wake != nullptr);
        posix_spawn_file_actions_adddup2(&setup.actions, outputPipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&setup.actions, errorPipe[1] >= 0 ? errorPipe[1] : outputPipe[1],
                                         STDERR_FILENO);
        const auto pid = spawn(argv, setup);
        ::close(outputPipe[1]);
        if (errorPipe[1] >= 0) {
            ::close(errorPipe[1]);
        }
        ProcessOutput out;
        if (pid) {
            if (wake == nullptr) {
                readAll(outputPipe[0], errorPipe[0], out);
            } else {
                const std::stop_callback onStop(stop, [wake] { wake->wake(); });
                out.stopped = readAll(outputPipe[0], errorPipe[0], out, wake->readEnd(), stop);
                // A child that closed its output may still run: it stays stoppable until it ends.
                if (!out.stopped) {
                    bool timedOut = false;
                    out.stopped = awaitEnd(*pid, *wake, stop, std::nullopt, timedOut);
                }
                if (out.stopped) {
                    ::kill(-*pid, SIGKILL);
                }
            }
        }
        ::close(outputPipe[0]);
        if (errorPipe[0] >= 0) {
            ::close(errorPipe[0]);
        }
        if (!pid) {
            return std::unexpected(pid.error());
        }
        if (wake != nullptr) {
            endGroup(*pid);
        }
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
