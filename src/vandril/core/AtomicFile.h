#pragma once
// Replaces a file's contents without ever leaving it half written: the bytes
// go to a new temporary file beside the target ("<name>.tmp-" and a unique
// suffix, created exclusively and never through a link planted at that name),
// which gets the old file's permissions, is flushed to the disk and renamed
// over the target once it is complete; the folder is flushed after the rename,
// so a power loss right after a save leaves either the old file or the new
// one. A target that is a symbolic link keeps being one: the file it leads to
// is replaced. A file the user has no write permission for (a read-only file,
// or one owned by another user that only its owner may write) is refused and
// left as it was, also for the superuser, and so is a named pipe, device or
// socket at the target (directly or at the end of its links): such a node is
// never replaced by a regular file nor written through. Used by the settings store, the
// playground's workspace save and the viewer's DDS files.

#include "platform/filesync/FileSync.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <system_error>

// Which step of writeFileAtomically failed. Permission: the target exists and
// the user may not write it; NotRegular: the target is a named pipe, device or
// socket. Nothing was written in either case.
enum class AtomicWriteStep { None, Permission, NotRegular, Write, Rename };

struct AtomicWriteResult {
    AtomicWriteStep failedStep = AtomicWriteStep::None;
    std::error_code error;
    // The file the write was to replace, links followed (empty when the links
    // could not be followed).
    std::filesystem::path file;

    explicit operator bool() const { return failedStep == AtomicWriteStep::None; }
    // One sentence for the user that names the file and says what went wrong;
    // empty after a success.
    std::string message() const;
};

// The calls that put a finished temporary file in place, in the order a write
// makes them: flush the file, rename it over the target, flush the folder.
// Tests pass their own to see the sequence; everything else uses the system's.
struct AtomicFileCalls {
    std::function<std::error_code(platform::NewFile& file)> syncFile;
    std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)> rename;
    std::function<std::error_code(const std::filesystem::path& folder)> syncFolder;

    static const AtomicFileCalls& system();
};

// Writes `bytes` to `path` through the temporary file. The target keeps the
// permissions of the file it replaces, set on the temporary file before
// anything is written to it; a new file gets the usual permissions (0666 less
// the umask). A symbolic link at `path` (or a chain of them) is followed to
// the file it names, which is written (created when the link dangles); a loop
// of links fails at the write with too_many_symbolic_link_levels. On failure
// the old file is untouched and the temporary file is removed; the result
// names the step, the system's error and the file. The target's folder must
// exist. A failed flush of the folder after the rename is logged (once per
// folder for a file system that cannot flush folders) and does not fail the
// write, which is then in place.
AtomicWriteResult writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                      const AtomicFileCalls& calls = AtomicFileCalls::system());

// The same for contents produced by `write` into a binary stream on the
// temporary file; a stream left failed (a write error, a full disk at the
// final flush) counts as a failed write, and an exception from `write` leaves
// after the temporary file is removed. `write` runs on the calling thread.
AtomicWriteResult writeFileAtomically(const std::filesystem::path& path,
                                      const std::function<void(std::ostream&)>& write,
                                      const AtomicFileCalls& calls = AtomicFileCalls::system());

// The file a path names once every symbolic link on its last component is
// followed (a relative link counts from the link's own folder); the path
// itself when it is no link. Fails with too_many_symbolic_link_levels on a loop.
std::expected<std::filesystem::path, std::error_code> followSymbolicLinks(std::filesystem::path path);
