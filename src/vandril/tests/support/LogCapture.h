#pragma once
// TEST FIXTURE: while alive, the program-wide console logger writes into a
// string instead, one "<level>: <message>" line per record; the previous
// logger comes back on destruction. Swap it only while no other thread logs.

#include "vandril/core/Logger.h"

#include <memory>
#include <spdlog/sinks/ostream_sink.h>
#include <sstream>
#include <string>

class LogCapture {
public:
    LogCapture() : saved_(consoleLogger) {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
        sink->set_pattern("%l: %v");
        consoleLogger = std::make_shared<spdlog::logger>("capture", std::move(sink));
        consoleLogger->set_level(spdlog::level::trace);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    ~LogCapture() { consoleLogger = saved_; }

    std::string text() const { return stream_.str(); }

private:
    std::ostringstream stream_;
    std::shared_ptr<spdlog::logger> saved_;
};
