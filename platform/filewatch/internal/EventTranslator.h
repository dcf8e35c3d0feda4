#pragma once
// Turns the records of one inotify watch into FileChanges. Kept apart from the
// reader so that the mapping can be tested on hand-made records.

#include "platform/filewatch/ChangeReader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::internal {

// One inotify record, its name without the kernel's padding zeros.
struct InotifyRecord {
    int wd = -1;
    std::uint32_t mask = 0;
    std::uint32_t cookie = 0;
    std::string_view name;
};

class EventTranslator {
public:
    enum class Outcome : std::uint8_t {
        None,     // nothing beyond what went into `out`
        Overflow, // the kernel's queue overflowed and dropped records
        Gone,     // the watched directory went away; records of its watch are ignored from now on
    };

    // The watch whose records count; records of any other watch are skipped.
    void setWatch(int wd) { wd_ = wd; }

    // Appends what `record` means to `out`. A move-out is held back until the
    // next record shows whether it is the first half of a rename.
    Outcome feed(const InotifyRecord& record, std::vector<FileChange>& out);

    // True while a move-out waits for its move-in partner.
    bool awaitingPartner() const { return pendingMove_.has_value(); }

    // Gives up waiting: the held move-out left the directory, so it counts as removed.
    void flush(std::vector<FileChange>& out);

private:
    struct PendingMove {
        std::uint32_t cookie = 0;
        std::string name;
    };

    int wd_ = -1;
    std::optional<PendingMove> pendingMove_;
};

} // namespace platform::internal
