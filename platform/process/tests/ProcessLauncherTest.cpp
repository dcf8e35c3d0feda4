#include "platform/process/ProcessLauncher.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::systemProcessLauncher;

const std::string probe = PROCESS_PROBE_PATH;

TEST(ProcessLauncherTest, PassesEachArgumentWholeWithoutAShell) {
    const auto result = systemProcessLauncher().run(
        {probe, "echo", "a b", "-n42", "$(touch pwned)", "x;y|z", "'q'\"", "*", ""});
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(result->exitCode, 0);
    EXPECT_EQ(result->output, "[a b]\n[-n42]\n[$(touch pwned)]\n[x;y|z]\n['q'\"]\n[*]\n[]\n");
    EXPECT_FALSE(result->truncated);
}

TEST(ProcessLauncherTest, CollectsStandardOutputAndErrorInArrivalOrder) {
    const auto result = systemProcessLauncher().run({probe, "mixed"});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->output, "out\nerr\n");
}

TEST(ProcessLauncherTest, ReportsExitCodeAndSignal) {
    const auto exited = systemProcessLauncher().run({probe, "exit", "7"});
    ASSERT_TRUE(exited.has_value());
    EXPECT_EQ(exited->exitCode, 7);
    const auto killed = systemProcessLauncher().run({probe, "signal"});
    ASSERT_TRUE(killed.has_value());
    EXPECT_EQ(killed->exitCode, 128 + 9);
}

TEST(ProcessLauncherTest, GivesTheChildAnEmptyStandardInput) {
    const auto result = systemProcessLauncher().run({probe, "stdin"});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->output, "0\n");
}

TEST(ProcessLauncherTest, BoundsCollectedOutputButLetsTheChildFinish) {
    const size_t bytes = platform::ProcessLauncher::maxOutputBytes + 100000;
    const auto result = systemProcessLauncher().run({probe, "flood", std::to_string(bytes)});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitCode, 0);
    EXPECT_EQ(result->output.size(), platform::ProcessLauncher::maxOutputBytes);
    EXPECT_TRUE(result->truncated);
}

TEST(ProcessLauncherTest, FailsWithoutStartingAMissingOrEmptyProgram) {
    const auto missing = systemProcessLauncher().run({"no-such-program-here-4711"});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(systemProcessLauncher().run({}).has_value());
    EXPECT_FALSE(systemProcessLauncher().start({""}).has_value());
    EXPECT_FALSE(systemProcessLauncher().start({"/nonexistent/dir/program"}).has_value());
}

TEST(ProcessLauncherTest, FindsABareProgramNameAlongPath) {
    const auto result = systemProcessLauncher().run({"true"});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitCode, 0);
}

TEST(ProcessLauncherTest, StartReturnsAndTheChildRunsOnItsOwn) {
    // The child writes into a FIFO: opening it for reading blocks until the
    // child has opened it, and the read ends when the child closes it.
    const std::filesystem::path fifo =
        std::filesystem::temp_directory_path() / ("launcher-fifo-" + std::to_string(getpid()));
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(systemProcessLauncher().start({probe, "write", fifo.string(), "started ok"}).has_value());
    std::ifstream in(fifo);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "started ok");
    std::filesystem::remove(fifo);
}

} // namespace
