#pragma once
// Change notification for one directory (not its subtree), with cancellation:
// one thread blocks in read() until the directory changes, and stop() from any
// other thread wakes it at once, whether or not anything changed.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

enum class FileAction : std::uint8_t {
    Added,    // created, or moved in from elsewhere
    Removed,  // deleted, or moved out to elsewhere
    Renamed,  // renamed inside the directory: `name` is the old name, `newName` the new one
    Modified, // contents written or attributes (times, mode) changed
};

// One change of an entry of the watched directory. Names are bare entry names.
struct FileChange {
    FileAction action = FileAction::Modified;
    std::string name;
    std::string newName; // empty except for Renamed
};

enum class ReadStatus : std::uint8_t {
    Changes,  // `out` received at least one change
    Overflow, // the system dropped changes; `out` holds those read before the loss
    Gone,     // the directory was deleted or moved away; the next read waits for it to return
    Back,     // the directory exists again and is watched anew; changes while it was away were missed
    Stopped,  // stop() was called; this and every later read return at once
    Failed,   // an unexpected system error; later reads fail too
};

class ChangeReader {
public:
    virtual ~ChangeReader() = default;

    // Blocks until there is something to report, then appends the changes to
    // `out` in the order they happened. Called by one thread at a time.
    virtual ReadStatus read(std::vector<FileChange>& out) = 0;

    // Wakes a blocked read and makes every later read return Stopped. Any
    // thread, any number of times. The reader must outlive the reading thread's
    // last read.
    virtual void stop() noexcept = 0;
};

// Starts watching `directory`. Fails with the system's error when it is not a
// directory that can be watched (missing, a file, no permission, out of
// notification instances).
std::expected<std::unique_ptr<ChangeReader>, std::error_code>
openChangeReader(const std::filesystem::path& directory);

} // namespace platform
