#pragma once
// TEST FIXTURE: the sequence both programs' display-loss cases share. Apart
// from XvfbSupport.h because it asserts with GoogleTest, which the launch
// benchmark that uses XvfbSupport.h does not link.

#include "vandril/tests/app/XvfbSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace apptest {

// A moment of a program's run at which its display server is ended: once a
// line of its output shows (at once when `after` is empty), and a while later.
struct DisplayLossMoment {
    const char* name;
    const char* after;
    int millisecondsAfter;
};

// Starts `argv` on `server`, ends the server at `moment` and expects the
// program gone within 30 s with exit code 1 and, when it got that far, the
// lost-display line in its output. Leaks are not checked: the process ends at
// once, as it must.
inline void expectEndsWhenItsDisplayGoes(const std::vector<std::string>& argv, testsupport::OwnXServer& server,
                                         const std::filesystem::path& configHome, const DisplayLossMoment& moment) {
    std::unique_ptr<Child> program;
    {
        ScopedEnvironment noLeakCheck("ASAN_OPTIONS", withoutLeakCheck(std::getenv("ASAN_OPTIONS")));
        program = startOnDisplay(argv, server.name(), configHome);
    }
    ASSERT_GT(program->pid, 0);
    if (moment.after[0] != '\0') {
        ASSERT_TRUE(program->waitFor(moment.after, std::chrono::seconds(60))) << program->output;
    }
    // The moment at which the server goes; nothing waits on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(moment.millisecondsAfter));
    server.stop();

    const std::optional<int> code = program->finishWithin(std::chrono::seconds(30));
    ASSERT_TRUE(code.has_value()) << "still running 30 s after its display went\n" << program->output;
    EXPECT_EQ(*code, 1) << program->output;
    if (moment.after[0] != '\0') {
        EXPECT_NE(program->output.find("Lost the connection to the display " + server.name()), std::string::npos)
            << program->output;
    }
}

} // namespace apptest
