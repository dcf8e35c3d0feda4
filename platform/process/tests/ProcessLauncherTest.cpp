#include "platform/process/ProcessLauncher.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

TEST(ProcessLauncherTest, KeepsStandardErrorApartWhenAsked) {
    const auto result = systemProcessLauncher().run({probe, "mixed"}, platform::ErrorStream::Separate);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->output, "out\n");
    EXPECT_EQ(result->errorOutput, "err\n");
}

// The child fills the error pipe (far past a pipe's 64 KiB) before it writes
// its answer: reading the two pipes one after the other would stall both.
TEST(ProcessLauncherTest, DrainsASeparateErrorStreamWhileWaitingForOutput) {
    const auto result = systemProcessLauncher().run({probe, "errflood", "1000000"}, platform::ErrorStream::Separate);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->output, "done\n");
    EXPECT_EQ(result->errorOutput.size(), 1000000u);
    EXPECT_FALSE(result->truncated);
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

TEST(ProcessLauncherTest, StreamingRunHandsOverAllOutputInOrderWithTheExitCode) {
    std::string text;
    const auto append = [&text](std::string_view piece) { text += piece; };
    const auto mixed = systemProcessLauncher().runStreaming({probe, "mixed"}, append, {});
    ASSERT_TRUE(mixed.has_value());
    EXPECT_EQ(text, "out\nerr\n");
    EXPECT_EQ(mixed->exitCode, 0);
    EXPECT_FALSE(mixed->stopped);

    text.clear();
    const auto flood = systemProcessLauncher().runStreaming({probe, "flood", "1000000"}, append, {});
    ASSERT_TRUE(flood.has_value());
    EXPECT_EQ(text, std::string(1000000, 'x'));

    const auto exited = systemProcessLauncher().runStreaming({probe, "exit", "7"}, append, {});
    ASSERT_TRUE(exited.has_value());
    EXPECT_EQ(exited->exitCode, 7);
    EXPECT_FALSE(systemProcessLauncher().runStreaming({"/nonexistent/dir/program"}, append, {}).has_value());
}

// The stop comes from another thread while the run waits in poll for output
// that never comes.
TEST(ProcessLauncherTest, StreamingRunStopsAHangingChildOnRequest) {
    std::stop_source stop;
    std::promise<void> firstOutput;
    bool told = false;
    std::thread stopper([&stop, started = firstOutput.get_future()]() mutable {
        started.wait();
        stop.request_stop();
    });
    std::string text;
    const auto end = systemProcessLauncher().runStreaming({probe, "hang"}, [&](std::string_view piece) {
        text += piece;
        if (!told) {
            told = true;
            firstOutput.set_value();
        }
    }, stop.get_token());
    stopper.join();
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(end->stopped);
    EXPECT_FALSE(end->timedOut);
    EXPECT_EQ(end->exitCode, 128 + 9);
    EXPECT_EQ(text, "waiting\n");
}

TEST(ProcessLauncherTest, StreamingRunStopsAHangingChildAtItsTimeLimit) {
    const auto end = systemProcessLauncher().runStreaming({probe, "hang"}, [](std::string_view) {}, {},
                                                          std::chrono::milliseconds(100));
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(end->stopped);
    EXPECT_TRUE(end->timedOut);
}

// Whether process `pid` has ended (gone, or a zombie nobody reaped yet),
// waiting for that up to a generous bound: a kill takes effect at once but
// the process is torn down asynchronously.
bool endsSoon(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (true) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        if (!stat.is_open() || close == std::string::npos || text.compare(close, 3, ") Z") == 0) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The process id from the probe's "child PID" line, or 0.
pid_t childOf(const std::string& text) {
    const size_t at = text.find("child ");
    return at == std::string::npos ? 0 : pid_t(std::atoi(text.c_str() + at + 6));
}

// A program that started others (a wrapper script, a tool that forks) is
// ended with everything it started: on a stop, and when it ends by itself
// leaving a process behind.
TEST(ProcessLauncherTest, StreamingRunEndsWhatTheChildStarted) {
    struct Case {
        const char* mode;
        bool stop;
    };
    for (const Case c : {Case{"forkhang", true}, Case{"forkleave", false}}) {
        std::stop_source stop;
        std::string text;
        pid_t child = 0;
        const auto end = systemProcessLauncher().runStreaming({probe, c.mode}, [&](std::string_view piece) {
            text += piece;
            if ((child = childOf(text)) != 0 && c.stop) {
                stop.request_stop();
            }
        }, stop.get_token());
        ASSERT_TRUE(end.has_value()) << c.mode;
        EXPECT_EQ(end->stopped, c.stop) << c.mode;
        ASSERT_GT(child, 0) << c.mode << ": " << text;
        const bool ended = endsSoon(child);
        EXPECT_TRUE(ended) << c.mode << ": the process it started still runs";
        if (!ended) {
            ::kill(child, SIGKILL);
        }
    }
}

// Whether process `pid` runs with no kill delivered or pending: a SIGKILL
// takes effect at once but the process is torn down asynchronously, so its
// state (zombie) or its pending signals (bit 8 of SigPnd or ShdPnd) show one.
bool runsWithoutAKill(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    if (!status.is_open()) {
        return false;
    }
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("State:") && (line.find('Z') != std::string::npos || line.find('X') != std::string::npos)) {
            return false;
        }
        if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:")) {
            if ((std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGKILL - 1))) != 0) {
                return false;
            }
        }
    }
    return true;
}

// Where children are reaped by the system (SIGCHLD ignored), the wait for the
// child fails and its id may already name another process's group: no signal
// is sent then, so the probe's copy, left in the group, still runs.
TEST(ProcessLauncherTest, StreamingRunSignalsNoGroupWhenTheWaitFails) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGCHLD, &ignore, &previous), 0);
    std::string text;
    const auto end = systemProcessLauncher().runStreaming({probe, "forkleave"},
                                                          [&](std::string_view piece) { text += piece; }, {});
    sigaction(SIGCHLD, &previous, nullptr);
    ASSERT_TRUE(end.has_value());
    const pid_t copy = childOf(text);
    ASSERT_GT(copy, 0) << text;
    EXPECT_TRUE(runsWithoutAKill(copy)) << "the copy was signalled";
    ::kill(copy, SIGKILL);
    EXPECT_TRUE(endsSoon(copy));
}

// A FIFO for one test, removed at the end. A child writes into it: opening it
// for reading blocks until a child has opened it, and the read ends when the
// child closes it.
class ProcessLauncherFifoTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove(fifo);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    }
    void TearDown() override { std::filesystem::remove(fifo); }

    std::string readFifo() const {
        std::ifstream in(fifo);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    const std::filesystem::path fifo =
        std::filesystem::temp_directory_path() / ("launcher-fifo-" + std::to_string(getpid()));
};

TEST_F(ProcessLauncherFifoTest, StartReturnsAndTheChildRunsOnItsOwn) {
    ASSERT_TRUE(systemProcessLauncher().start({probe, "write", fifo.string(), "started ok"}).has_value());
    EXPECT_EQ(readFifo(), "started ok");
}

TEST_F(ProcessLauncherFifoTest, StartsTheFallbackAfterAFailureOrWhenTheProgramCannotStart) {
    ASSERT_TRUE(systemProcessLauncher()
                    .startWithFallback({probe, "exit", "3"}, {probe, "write", fifo.string(), "after failure"})
                    .has_value());
    EXPECT_EQ(readFifo(), "after failure");
    ASSERT_TRUE(systemProcessLauncher()
                    .startWithFallback({"no-such-program-here-4711"}, {probe, "write", fifo.string(), "instead"})
                    .has_value());
    EXPECT_EQ(readFifo(), "instead");
    EXPECT_FALSE(systemProcessLauncher().startWithFallback({"no-such-program-here-4711"}, {""}).has_value());
}

// A stoppable run ends a child that waits for its user (a dialog) once a
// stop comes from another thread, whether the child keeps its output open or
// has closed it; the stop comes once the child says through the FIFO that it
// is waiting.
TEST_F(ProcessLauncherFifoTest, StoppableRunEndsAWaitingChildOnRequest) {
    struct Case {
        const char* name;
        std::vector<std::string> argv;
    };
    const std::string path = fifo.string();
    const Case cases[] = {
        {"output open", {"/bin/sh", "-c", "echo waiting; echo started > \"$0\"; exec sleep 120", path}},
        {"output closed", {probe, "quiet", "120", path}},
    };
    for (const Case& c : cases) {
        std::stop_source stop;
        std::thread stopper([&] {
            readFifo();
            stop.request_stop();
        });
        const auto run =
            systemProcessLauncher().runStoppable(c.argv, platform::ErrorStream::Separate, stop.get_token());
        stopper.join();
        ASSERT_TRUE(run.has_value()) << c.name;
        EXPECT_TRUE(run->stopped) << c.name;
        EXPECT_EQ(run->output, "waiting\n") << c.name;
    }
}

// Without a stop it is run(): output kept apart from errors, and the exit
// code; a stop requested before the call ends the child at once.
TEST(ProcessLauncherTest, StoppableRunRunsToTheEndUnlessStopped) {
    const auto ended =
        systemProcessLauncher().runStoppable({probe, "mixed"}, platform::ErrorStream::Separate, {});
    const auto plain = systemProcessLauncher().run({probe, "mixed"}, platform::ErrorStream::Separate);
    ASSERT_TRUE(ended.has_value());
    ASSERT_TRUE(plain.has_value());
    EXPECT_FALSE(ended->stopped);
    EXPECT_EQ(ended->output, plain->output);
    EXPECT_EQ(ended->errorOutput, plain->errorOutput);
    EXPECT_EQ(ended->exitCode, plain->exitCode);

    std::stop_source stop;
    stop.request_stop();
    const auto stopped = systemProcessLauncher().runStoppable(
        {probe, "hang"}, platform::ErrorStream::Separate, stop.get_token());
    ASSERT_TRUE(stopped.has_value());
    EXPECT_TRUE(stopped->stopped);
    EXPECT_FALSE(systemProcessLauncher()
                     .runStoppable({"/nonexistent/dir/program"}, platform::ErrorStream::Separate, {})
                     .has_value());
}

// A child that closed its output still runs: a stop request and the time
// limit reach it until it ends. The probe would end by itself only after two
// minutes, with exit code 0, as a run that no longer watched them would end.
// The stop comes once the probe says through the FIFO that its output is closed.
TEST_F(ProcessLauncherFifoTest, StreamingRunStopsAChildThatClosedItsOutput) {
    std::stop_source stop;
    std::thread stopper([&] {
        readFifo();
        stop.request_stop();
    });
    std::string text;
    const auto stopped = systemProcessLauncher().runStreaming(
        {probe, "quiet", "120", fifo.string()}, [&](std::string_view piece) { text += piece; }, stop.get_token());
    stopper.join();
    ASSERT_TRUE(stopped.has_value());
    EXPECT_TRUE(stopped->stopped);
    EXPECT_FALSE(stopped->timedOut);
    EXPECT_EQ(stopped->exitCode, 128 + 9);
    EXPECT_EQ(text, "waiting\n");

    // A limit the probe's start passes well within, so that it mostly
    // expires after the output closed (the case watched here); a probe
    // killed before it reached the FIFO never opens it, so the reader is let
    // go through a writer of our own.
    std::thread reader([&] { readFifo(); });
    const auto timedOut = systemProcessLauncher().runStreaming({probe, "quiet", "120", fifo.string()},
                                                               [](std::string_view) {}, {}, std::chrono::seconds(2));
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) {
        ::close(writer);
    }
    reader.join();
    ASSERT_TRUE(timedOut.has_value());
    EXPECT_TRUE(timedOut->stopped);
    EXPECT_TRUE(timedOut->timedOut);
    EXPECT_EQ(timedOut->exitCode, 128 + 9);
}

} // namespace
