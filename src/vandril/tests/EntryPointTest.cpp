#include "vandril/core/Logger.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

TEST(EntryPointTest, ProgramLogsTraceRecordOnStandardOutputAndExitsWithZero) {
    const std::string command = std::string(ENTRY_PROBE_PATH) + " first";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 256> buffer;
    while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        output.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    EXPECT_NE(output.find("[console] [trace] entry probe started with 1 argument(s), first 'first'"),
              std::string::npos)
        << output;
    ASSERT_GE(output.size(), 2u);
    EXPECT_EQ(output.substr(output.size() - 2), "\r\n");
}

TEST(EntryPointTest, ConsoleLoggerHasTwoSinksAtTraceAndStaysOutOfTheRegistry) {
    auto logger = makeConsoleLogger();
    EXPECT_EQ(logger->name(), "console");
    EXPECT_EQ(logger->level(), spdlog::level::trace);
    EXPECT_EQ(logger->sinks().size(), 2u);
    EXPECT_EQ(spdlog::get("console"), nullptr);
}

} // namespace
