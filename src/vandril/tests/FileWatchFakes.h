#pragma once
// Test doubles for the file-system monitor: a clock the test moves by hand,
// a change reader the test feeds, and a wrapper around the real reader that
// tells when the watcher thread has queued what it read.

#include "platform/filewatch/ChangeReader.h"
#include "vandril/core/ChangeEvent.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace fsm::testing {

class ManualClock {
public:
    Clock clock() {
        return [this] { return now_.load(); };
    }
    void set(std::int64_t now) { now_.store(now); }
    void advance(std::int64_t nanoseconds) { now_.fetch_add(nanoseconds); }
    std::int64_t now() const { return now_.load(); }

private:
    std::atomic<std::int64_t> now_{1'000'000'000};
};

// Blocks its reader (the watcher thread) until the test hands it a result.
// deliver() returns once the watcher thread has queued that result and come
// back for more, so the test knows the events are in the watcher.
class FakeChangeReader final : public platform::ChangeReader {
public:
    platform::ReadStatus read(std::vector<platform::FileChange>& out) override {
        std::unique_lock lock(mutex_);
        // The thread comes back only after queuing what it took before.
        queued_ = taken_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return stopped_ || !pending_.empty(); });
        if (stopped_) {
            return platform::ReadStatus::Stopped;
        }
        auto [status, changes] = std::move(pending_.front());
        pending_.pop_front();
        ++taken_;
        for (auto& change : changes) {
            out.push_back(std::move(change));
        }
        return status;
    }

    void stop() noexcept override {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

    void deliver(platform::ReadStatus status, std::vector<platform::FileChange> changes = {}) {
        std::unique_lock lock(mutex_);
        const int ticket = ++delivered_;
        pending_.emplace_back(status, std::move(changes));
        changed_.notify_all();
        changed_.wait(lock, [&] { return queued_ >= ticket || stopped_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int delivered_ = 0; // results handed over by the test
    int taken_ = 0;     // results the reader returned
    int queued_ = 0;    // results the watcher thread has queued
    bool stopped_ = false;
    std::deque<std::pair<platform::ReadStatus, std::vector<platform::FileChange>>> pending_;
};

// Hands out fake readers and remembers them by the directory they were opened
// for; directories listed in `refused` fail to open.
class FakeReaders {
public:
    auto factory() {
        return [this](const std::filesystem::path& directory)
                   -> std::expected<std::unique_ptr<platform::ChangeReader>, std::error_code> {
            std::lock_guard lock(mutex_);
            opened_.push_back(directory);
            if (refused_.contains(directory)) {
                return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
            }
            auto reader = std::make_unique<FakeChangeReader>();
            readers_[directory] = reader.get();
            return reader;
        };
    }
    void refuse(const std::filesystem::path& directory) { refused_[directory] = true; }
    FakeChangeReader& reader(const std::filesystem::path& directory) { return *readers_.at(directory); }
    std::vector<std::filesystem::path> opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::filesystem::path, bool> refused_;
    std::map<std::filesystem::path, FakeChangeReader*> readers_;
    std::vector<std::filesystem::path> opened_;
};

// The real reader, watched: waitQueued(name) returns once a change of that
// name has been read and the watcher thread has come back for the next read,
// which it does only after queuing everything it read before.
class ObservedReader final : public platform::ChangeReader {
public:
    explicit ObservedReader(std::unique_ptr<platform::ChangeReader> inner) : inner_(std::move(inner)) {}

    platform::ReadStatus read(std::vector<platform::FileChange>& out) override {
        {
            std::lock_guard lock(mutex_);
            ++readsEntered_;
            changed_.notify_all();
        }
        const std::size_t from = out.size();
        const platform::ReadStatus status = inner_->read(out);
        std::lock_guard lock(mutex_);
        for (std::size_t i = from; i < out.size(); ++i) {
            seen_.emplace_back(out[i].newName.empty() ? out[i].name : out[i].newName, readsEntered_);
        }
        changed_.notify_all();
        return status;
    }

    void stop() noexcept override { inner_->stop(); }

    // Returns once the watcher thread has started its first read.
    void waitReading() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return readsEntered_ > 0; });
    }

    void waitQueued(const std::string& name) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
            for (const auto& [seenName, readNumber] : seen_) {
                if (seenName == name && readsEntered_ > readNumber) {
                    return true;
                }
            }
            return false;
        });
    }

private:
    std::unique_ptr<platform::ChangeReader> inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int readsEntered_ = 0;
    std::vector<std::pair<std::string, int>> seen_;
};

} // namespace fsm::testing
