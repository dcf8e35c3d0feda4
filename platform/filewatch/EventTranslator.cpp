#include "platform/filewatch/internal/EventTranslator.h"

#include <sys/inotify.h>

namespace platform::internal {

EventTranslator::Outcome EventTranslator::feed(const InotifyRecord& record, std::vector<FileChange>& out) {
    const std::uint32_t mask = record.mask;
    // An overflow record belongs to no watch (wd -1); whatever was held back
    // may have lost its partner in the dropped records.
    if (mask & IN_Q_OVERFLOW) {
        flush(out);
        return Outcome::Overflow;
    }
    if (record.wd != wd_ || wd_ < 0) {
        return Outcome::None;
    }
    if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
        flush(out);
        wd_ = -1;
        return Outcome::Gone;
    }
    // The kernel queues both halves of a rename inside one directory back to
    // back, so anything but the matching move-in ends the wait.
    const bool isPartner = (mask & IN_MOVED_TO) && pendingMove_ && pendingMove_->cookie == record.cookie;
    if (pendingMove_ && !isPartner) {
        flush(out);
    }
    // Records without a name are about the directory itself (its own times).
    if (record.name.empty()) {
        return Outcome::None;
    }
    std::string name(record.name);
    if (mask & IN_MOVED_FROM) {
        pendingMove_ = PendingMove{record.cookie, std::move(name)};
    } else if (isPartner) {
        out.push_back({FileAction::Renamed, std::move(pendingMove_->name), std::move(name)});
        pendingMove_.reset();
    } else if (mask & (IN_MOVED_TO | IN_CREATE)) {
        out.push_back({FileAction::Added, std::move(name), {}});
    } else if (mask & IN_DELETE) {
        out.push_back({FileAction::Removed, std::move(name), {}});
    } else if (mask & (IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE)) {
        out.push_back({FileAction::Modified, std::move(name), {}});
    }
    return Outcome::None;
}

void EventTranslator::flush(std::vector<FileChange>& out) {
    if (pendingMove_) {
        out.push_back({FileAction::Removed, std::move(pendingMove_->name), {}});
        pendingMove_.reset();
    }
}

} // namespace platform::internal
