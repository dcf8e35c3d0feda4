#include "platform/debugout/DebugOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(DebugOutputTest, ReportsNoDebuggerAndWritesNothingWhenUntraced) {
    // The test runner does not trace its children, so nothing may reach stderr.
    ASSERT_FALSE(platform::isDebuggerAttached());
    testing::internal::CaptureStderr();
    platform::writeDebugOutput("hidden\r\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The read end of the pipe the interrupted writer blocks on; the signal
// handler empties it, so the write can go through once it is retried.
std::atomic<int> drainFd{-1};
std::atomic<size_t> drainedBytes{0};

void drainPipe(int) {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(drainFd.load(), buffer, sizeof buffer)) > 0) {
        drainedBytes.fetch_add(size_t(n));
    }
}

// The system call the thread `tid` of this process is blocked in, -1 when it runs.
long blockedSyscall(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    in >> number;
    return in ? number : -1;
}

TEST(DebugOutputTest, RetriesAWriteInterruptedByASignal) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Fill the pipe so that the next write blocks until the handler drains it.
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, 'f');
    size_t filled = 0;
    for (ssize_t n; (n = ::write(ends[1], filler.data(), filler.size())) > 0;) {
        filled += size_t(n);
    }
    fcntl(ends[1], F_SETFL, 0);
    drainFd = ends[0];
    drainedBytes = 0;

    // No SA_RESTART: the blocked write returns EINTR after the handler.
    struct sigaction action {};
    action.sa_handler = drainPipe;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    std::atomic<pid_t> writerTid{0};
    bool complete = false;
    std::thread writer([&] {
        writerTid = pid_t(syscall(SYS_gettid));
        complete = platform::writeAll(ends[1], "one whole record\n");
    });
    // Signal only once the writer is inside write(), so the signal interrupts it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((writerTid == 0 || blockedSyscall(writerTid) != SYS_write) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    const bool blocked = writerTid != 0 && blockedSyscall(writerTid) == SYS_write;
    pthread_kill(writer.native_handle(), SIGUSR1);
    writer.join();
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_TRUE(blocked) << "the writer never blocked in write()";
    EXPECT_EQ(drainedBytes.load(), filled);
    EXPECT_TRUE(complete);
    std::string rest(64, '\0');
    const ssize_t n = ::read(ends[0], rest.data(), rest.size());
    EXPECT_EQ(rest.substr(0, size_t(std::max<ssize_t>(n, 0))), "one whole record\n");
    ::close(ends[0]);
    ::close(ends[1]);
}

} // namespace
