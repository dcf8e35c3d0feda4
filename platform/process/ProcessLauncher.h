#pragma once
// Starts other programs with an argument vector, never through a shell: each
// element reaches the child as one argument, whatever blanks, quotes or leading
// '-' it holds. A program name without '/' is looked up along PATH.

#include <chrono>
#include <expected>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

// What a program run to its end left behind.
struct ProcessOutput {
    int exitCode = 0;    // the exit status, or 128 + the signal number that ended it
    std::string output;  // standard output, and standard error in arrival order unless kept apart
    bool truncated = false; // output or errorOutput passed ProcessLauncher::maxOutputBytes; the rest was dropped
    std::string errorOutput; // standard error when kept apart (ErrorStream::Separate), else empty
    bool stopped = false;    // ended by a stop request (runStoppable); exitCode is then meaningless
};

// Where run() puts the child's standard error: into `output` beside standard
// output, or into `errorOutput`, so that warnings a program writes there
// cannot be mistaken for its answer.
enum class ErrorStream { Merged, Separate };

// How a streamed run ended: the exit status when the child ended by itself,
// else `stopped` (a stop request or the time limit; the child was killed).
struct StreamedRunEnd {
    int exitCode = 0;       // as ProcessOutput::exitCode; meaningless when stopped
    bool stopped = false;   // ended by a stop request or the time limit
    bool timedOut = false;  // of those, by the time limit
};

// The seam through which engine code starts processes. The system launcher
// (systemProcessLauncher) spawns real children; tests substitute a fake and
// look at the argument vectors it receives.
class ProcessLauncher {
public:
    static constexpr size_t maxOutputBytes = size_t(16) << 20;

    virtual ~ProcessLauncher() = default;

    // Starts argv[0] with `argv` and returns without waiting; standard input is
    // empty, standard output and error are shared with this process, and the
    // child is reaped in the background. Fails with the spawn error (for
    // example no_such_file_or_directory) when nothing was started.
    virtual std::expected<void, std::error_code> start(const std::vector<std::string>& argv) = 0;

    // Starts `argv` as start() does and returns without waiting; once that
    // program has ended with a status other than 0, starts `fallback` the same
    // way, so the two run in this order and the caller never waits for the
    // first. When `argv` cannot be started, `fallback` is started at once.
    // Fails when neither was started.
    virtual std::expected<void, std::error_code> startWithFallback(const std::vector<std::string>& argv,
                                                                   const std::vector<std::string>& fallback) = 0;

    // Runs argv[0] with `argv` to its end, with empty standard input, and
    // collects its standard output and error, through one pipe or (Separate)
    // two. Blocks the calling thread until the child ends. Fails when nothing
    // was started.
    virtual std::expected<ProcessOutput, std::error_code> run(const std::vector<std::string>& argv,
                                                              ErrorStream errors = ErrorStream::Merged) = 0;

    // Runs `argv` as run() does, and ends it early when a stop is requested
    // through `stop` (from any thread): the child, which leads a process group
    // of its own, is killed with its group, reaped, and the result has
    // `stopped` set with whatever output came before. A stop requested before
    // the call starts nothing that stays: the child is killed at once. The
    // default runs the program to its end through run() (a launcher that
    // starts no real programs has nothing to stop).
    virtual std::expected<ProcessOutput, std::error_code> runStoppable(const std::vector<std::string>& argv,
                                                                       ErrorStream errors, std::stop_token stop) {
        (void)stop;
        return run(argv, errors);
    }

    // Runs `argv` as run() does with standard output and error merged, but
    // hands every piece of output to `onOutput` on the calling thread as it
    // arrives. The child leads a process group of its own: a stop requested
    // through `stop` from any thread, or a `timeLimit` (when above zero)
    // passed, kills the whole group (a wrapper script and what it started,
    // a program and its forks), and whatever the child leaves running in its
    // group when it ends is killed too. The call returns once the child is
    // reaped. Fails when nothing was started.
    virtual std::expected<StreamedRunEnd, std::error_code> runStreaming(
        const std::vector<std::string>& argv, const std::function<void(std::string_view)>& onOutput,
        std::stop_token stop, std::chrono::milliseconds timeLimit = std::chrono::milliseconds(0)) = 0;
};

// The launcher over posix_spawnp. Safe to call from any thread.
ProcessLauncher& systemProcessLauncher();

} // namespace platform
