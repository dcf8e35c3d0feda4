#pragma once
// A log sink that hands each formatted record to the debugger output stream.

#include <mutex>
#include <spdlog/sinks/base_sink.h>

class DebugOutputSink final : public spdlog::sinks::base_sink<std::mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override {}
};
