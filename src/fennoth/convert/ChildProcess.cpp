#include "fennoth/convert/ChildProcess.h"

#include <algorithm>

ChildProcess::ChildProcess(std::filesystem::path program, std::vector<std::string> arguments,
                           platform::ProcessLauncher& launcher)
    : program_(std::move(program)), arguments_(std::move(arguments)), launcher_(launcher) {}

std::expected<platform::StreamedRunEnd, std::error_code>
ChildProcess::runCapturingOutput(std::stop_token stop, std::chrono::milliseconds timeLimit) {
    std::vector<std::string> argv;
    argv.reserve(arguments_.size() + 1);
    argv.push_back(program_.string());
    argv.insert(argv.end(), arguments_.begin(), arguments_.end());
    const auto append = [this](std::string_view piece) {
        const std::lock_guard lock(mutex_);
        const size_t room = platform::ProcessLauncher::maxOutputBytes - output_.size();
        output_.append(piece.substr(0, std::min(room, piece.size())));
    };
    return launcher_.runStreaming(argv, append, std::move(stop), timeLimit);
}

std::string ChildProcess::output() const {
    const std::lock_guard lock(mutex_);
    return output_;
}

std::string ChildProcess::commandLine() const {
    std::string line = program_.string();
    for (const std::string& argument : arguments_) {
        line += ' ';
        line += argument;
    }
    return line;
}
