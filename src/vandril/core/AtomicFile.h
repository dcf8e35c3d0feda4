#pragma once
// Replaces a file's contents without ever leaving it half written: the bytes
// go to a temporary file beside the target ("<name>.tmp"), which is flushed to
// the disk and renamed over the target once it is complete; the folder is
// flushed after the rename, so a power loss right after a save leaves either
// the old file or the new one. A target that is a symbolic link keeps being
// one: the file it leads to is replaced. Used by the settings store and by the
// playground's workspace save, and by the viewer's DDS files.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string_view>
#include <system_error>

// Which step of writeFileAtomically failed.
enum class AtomicWriteStep { None, Write, Rename };

struct AtomicWriteResult {
    AtomicWriteStep failedStep = AtomicWriteStep::None;
    std::error_code error;

    explicit operator bool() const { return failedStep == AtomicWriteStep::None; }
};

// The calls that put a finished temporary file in place, in the order a write
// makes them: flush the file, rename it over the target, flush the folder.
// Tests pass their own to see the sequence; everything else uses the system's.
struct AtomicFileCalls {
    std::function<std::error_code(const std::filesystem::path& file)> syncFile;
    std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)> rename;
    std::function<std::error_code(const std::filesystem::path& folder)> syncFolder;

    static const AtomicFileCalls& system();
};

// Writes `bytes` to `path` through the temporary file. The target keeps the
// permissions of the file it replaces. A symbolic link at `path` (or a chain
// of them) is followed to the file it names, which is written (created when
// the link dangles); a loop of links fails at the write with
// too_many_symbolic_link_levels. On failure the old file is untouched and the
// temporary file is removed; the result names the step and the system's
// error. The target's folder must exist. A failed flush of the folder after
// the rename is logged and does not fail the write, which is then in place.
AtomicWriteResult writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                      const AtomicFileCalls& calls = AtomicFileCalls::system());

// The same for contents produced by `write` into a binary stream on the
// temporary file; a stream left failed (a write error, a full disk at the
// final flush) counts as a failed write. `write` runs on the calling thread.
AtomicWriteResult writeFileAtomically(const std::filesystem::path& path,
                                      const std::function<void(std::ostream&)>& write,
                                      const AtomicFileCalls& calls = AtomicFileCalls::system());
