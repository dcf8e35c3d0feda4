#pragma once
// Replaces a file's contents without ever leaving it half written: the bytes
// go to a temporary file beside the target ("<name>.tmp"), which is renamed
// over the target once it is complete. Used by the settings store and by the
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

// Writes `bytes` to `path` through the temporary file. The target keeps the
// permissions of the file it replaces. On failure the old file is untouched
// and the temporary file is removed; the result names the step and the
// system's error. The target's folder must exist.
AtomicWriteResult writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The same for contents produced by `write` into a binary stream on the
// temporary file; a stream left failed (a write error, a full disk at the
// final flush) counts as a failed write. `write` runs on the calling thread.
AtomicWriteResult writeFileAtomically(const std::filesystem::path& path,
                                      const std::function<void(std::ostream&)>& write);
