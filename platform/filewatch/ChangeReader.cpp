#include "platform/filewatch/ChangeReader.h"

#include "platform/filewatch/internal/EventTranslator.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {
namespace {

// Created, deleted, written, attributes changed, closed after writing, moved
// out and in; and the directory's own removal or move, which ends the watch.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE |
                                     IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                     IN_ONLYDIR | IN_EXCL_UNLINK;

// How long a move-out waits for its move-in when a read ended between the two
// halves of a rename; the kernel queues them together, so this is only slack.
constexpr int kPartnerWaitMs = 10;

// How often a gone directory is looked for again.
constexpr int kReturnPollMs = 200;

// Large enough for many records; one record needs at most
// sizeof(inotify_event) + NAME_MAX + 1 bytes.
constexpr std::size_t kBufferSize = 4096;
static_assert(kBufferSize >= sizeof(inotify_event) + NAME_MAX + 1);

enum class Wake : std::uint8_t { Ready, Timeout, Stopped, Error };

std::error_code lastError() {
    return {errno, std::system_category()};
}

class InotifyChangeReader final : public ChangeReader {
public:
    InotifyChangeReader(std::filesystem::path directory, int inotifyFd, int wd, int wakeFd)
        : directory_(std::move(directory)), inotifyFd_(inotifyFd), wd_(wd), wakeFd_(wakeFd) {
        translator_.setWatch(wd);
    }

    ~InotifyChangeReader() override {
        ::close(inotifyFd_);
        ::close(wakeFd_);
    }

    ReadStatus read(std::vector<FileChange>& out) override;

    void stop() noexcept override {
        stopped_.store(true);
        // The counter is never read back, so the descriptor stays readable and
        // every later poll, even one that starts after this, returns at once.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    }

private:
    Wake waitFor(bool withInotify, int timeoutMs);
    ReadStatus readAvailable(std::vector<FileChange>& out);
    ReadStatus waitForReturn();

    std::filesystem::path directory_;
    int inotifyFd_;
    int wd_;
    int wakeFd_;
    internal::EventTranslator translator_;
    bool gone_ = false;
    bool failed_ = false;
    std::atomic<bool> stopped_{false};
    alignas(inotify_event) std::byte buffer_[kBufferSize];
};

Wake InotifyChangeReader::waitFor(bool withInotify, int timeoutMs) {
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {inotifyFd_, POLLIN, 0}};
    for (;;) {
        if (stopped_.load()) {
            return Wake::Stopped;
        }
        const int n = ::poll(fds, withInotify ? 2 : 1, timeoutMs);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return Wake::Error;
        }
        if (n == 0) {
            return Wake::Timeout;
        }
        if (fds[0].revents != 0) {
            stopped_.store(true);
            return Wake::Stopped;
        }
        return (fds[1].revents & POLLIN) ? Wake::Ready : Wake::Error;
    }
}

ReadStatus InotifyChangeReader::read(std::vector<FileChange>& out) {
    if (stopped_.load()) {
        return ReadStatus::Stopped;
    }
    if (failed_) {
        return ReadStatus::Failed;
    }
    if (gone_) {
        return waitForReturn();
    }
    const std::size_t before = out.size();
    for (;;) {
        const int timeout = translator_.awaitingPartner() ? kPartnerWaitMs : -1;
        switch (waitFor(true, timeout)) {
        case Wake::Stopped:
            return ReadStatus::Stopped;
        case Wake::Error:
            failed_ = true;
            return ReadStatus::Failed;
        case Wake::Timeout:
            translator_.flush(out);
            return ReadStatus::Changes;
        case Wake::Ready:
            break;
        }
        const ReadStatus status = readAvailable(out);
        if (status != ReadStatus::Changes) {
            return status;
        }
        if (out.size() > before && !translator_.awaitingPartner()) {
            return ReadStatus::Changes;
        }
    }
}

// Reads what the kernel has queued. Returns Changes to mean "go on".
ReadStatus InotifyChangeReader::readAvailable(std::vector<FileChange>& out) {
    const ssize_t n = ::read(inotifyFd_, buffer_, sizeof buffer_);
    if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) {
            return ReadStatus::Changes;
        }
        failed_ = true;
        return ReadStatus::Failed;
    }
    bool overflow = false;
    bool gone = false;
    std::size_t offset = 0;
    const auto size = static_cast<std::size_t>(n);
    // The kernel hands out whole records only, each followed by its
    // zero-padded name of `len` bytes.
    while (offset + sizeof(inotify_event) <= size) {
        inotify_event header;
        std::memcpy(&header, buffer_ + offset, sizeof header);
        const std::size_t end = offset + sizeof header + header.len;
        if (end > size) {
            break;
        }
        const char* name = reinterpret_cast<const char*>(buffer_ + offset + sizeof header);
        const internal::InotifyRecord record{header.wd, header.mask, header.cookie,
                                             std::string_view(name, ::strnlen(name, header.len))};
        switch (translator_.feed(record, out)) {
        case internal::EventTranslator::Outcome::Overflow:
            overflow = true;
            break;
        case internal::EventTranslator::Outcome::Gone:
            gone = true;
            break;
        case internal::EventTranslator::Outcome::None:
            break;
        }
        offset = end;
    }
    if (gone) {
        // After a move the old watch would follow the directory to its new
        // name; drop it so that only the path we were given is watched.
        ::inotify_rm_watch(inotifyFd_, wd_);
        wd_ = -1;
        gone_ = true;
        return ReadStatus::Gone;
    }
    if (overflow) {
        return ReadStatus::Overflow;
    }
    return ReadStatus::Changes;
}

ReadStatus InotifyChangeReader::waitForReturn() {
    for (;;) {
        const int wd = ::inotify_add_watch(inotifyFd_, directory_.c_str(), kWatchMask);
        if (wd >= 0) {
            wd_ = wd;
            translator_.setWatch(wd);
            gone_ = false;
            return ReadStatus::Back;
        }
        // Missing, not a directory yet, or not readable: look again later.
        if (waitFor(false, kReturnPollMs) == Wake::Stopped) {
            return ReadStatus::Stopped;
        }
    }
}

} // namespace

std::expected<std::unique_ptr<ChangeReader>, std::error_code>
openChangeReader(const std::filesystem::path& directory) {
    const int inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd < 0) {
        return std::unexpected(lastError());
    }
    const int wd = ::inotify_add_watch(inotifyFd, directory.c_str(), kWatchMask);
    if (wd < 0) {
        const std::error_code error = lastError();
        ::close(inotifyFd);
        return std::unexpected(error);
    }
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        const std::error_code error = lastError();
        ::close(inotifyFd);
        return std::unexpected(error);
    }
    return std::make_unique<InotifyChangeReader>(directory, inotifyFd, wd, wakeFd);
}

} // namespace platform
