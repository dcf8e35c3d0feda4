#include "vandril/core/Logger.h"

#include "vandril/core/DebugOutputSink.h"
#include "platform/debugout/DebugOutput.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>

std::shared_ptr<spdlog::logger> consoleLogger;

void DebugOutputSink::sink_it_(const spdlog::details::log_msg& msg) {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    platform::writeDebugOutput(std::string_view(formatted.data(), formatted.size()));
}

namespace {

// spdlog's default line end on Linux is "\n"; records here end in "\r\n".
std::unique_ptr<spdlog::formatter> makeFormatter() {
    return std::make_unique<spdlog::pattern_formatter>("%+", spdlog::pattern_time_type::local, "\r\n");
}

} // namespace

std::shared_ptr<spdlog::logger> makeConsoleLogger() {
    // The locking (_mt) sink variants keep records from several threads whole.
    auto stdoutSink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    stdoutSink->set_formatter(makeFormatter());
    auto debugSink = std::make_shared<DebugOutputSink>();
    debugSink->set_formatter(makeFormatter());
    auto logger = std::make_shared<spdlog::logger>(
        "console", spdlog::sinks_init_list{std::move(stdoutSink), std::move(debugSink)});
    logger->set_level(spdlog::level::trace);
    return logger;
}
