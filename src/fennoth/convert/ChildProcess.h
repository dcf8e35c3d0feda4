#pragma once
// One run of an outside program with an argument vector (never a shell): its
// standard output and error are collected as they arrive, and the run can be
// stopped from another thread. The thread that calls runCapturingOutput owns
// the run; any thread may read the output collected so far.

#include "platform/process/ProcessLauncher.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <string>
#include <system_error>
#include <vector>

class ChildProcess {
public:
    // `program` is started as it is given: callers pass an absolute path.
    ChildProcess(std::filesystem::path program, std::vector<std::string> arguments,
                 platform::ProcessLauncher& launcher = platform::systemProcessLauncher());

    // Runs the program to its end, a stop through `stop` or `timeLimit`
    // (when above zero). Fails when the program could not be started.
    std::expected<platform::StreamedRunEnd, std::error_code>
    runCapturingOutput(std::stop_token stop = {}, std::chrono::milliseconds timeLimit = std::chrono::milliseconds(0));

    // A copy of what the program wrote so far, standard output and error in
    // arrival order, at most ProcessLauncher::maxOutputBytes. Any thread.
    std::string output() const;

    // The program and its arguments joined by single blanks, for display and logs.
    std::string commandLine() const;

    const std::filesystem::path& program() const { return program_; }
    const std::vector<std::string>& arguments() const { return arguments_; }

private:
    std::filesystem::path program_;
    std::vector<std::string> arguments_;
    platform::ProcessLauncher& launcher_;
    mutable std::mutex mutex_;
    std::string output_; // guarded by mutex_; appended by the running thread
};
