#include "vandril/core/AtomicFile.h"

#include "vandril/core/Logger.h"

#include <fmt/format.h>
#include <fmt/std.h>
#include <mutex>
#include <ostream>
#include <set>
#include <streambuf>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The system's own limit on links followed in one path lookup (Linux's MAXSYMLINKS).
constexpr int kMaxLinks = 40;

// 0600 while the new file waits for the old one's permissions; 0666 (less the
// umask) for a file that did not exist, as any program creates one.
constexpr fs::perms kPrivate = fs::perms::owner_read | fs::perms::owner_write;
constexpr fs::perms kNewFile = kPrivate | fs::perms::group_read | fs::perms::group_write | fs::perms::others_read |
                               fs::perms::others_write;

std::error_code renameFile(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    return error;
}

std::error_code syncNewFile(platform::NewFile& file) {
    return file.sync();
}

// A stream buffer that writes through the new file's own descriptor and keeps
// the first error the system reported.
class NewFileBuffer : public std::streambuf {
public:
    explicit NewFileBuffer(platform::NewFile& file) : file_(file), buffer_(64 * 1024) {
        setp(buffer_.data(), buffer_.data() + buffer_.size());
    }
    const std::error_code& error() const { return error_; }

protected:
    int_type overflow(int_type c) override {
        if (!drain()) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain() {
        if (error_) {
            return false;
        }
        if (pptr() > pbase()) {
            error_ = file_.write(std::string_view(pbase(), size_t(pptr() - pbase())));
            setp(buffer_.data(), buffer_.data() + buffer_.size());
        }
        return !error_;
    }

    platform::NewFile& file_;
    std::vector<char> buffer_;
    std::error_code error_;
};

// A file system that cannot flush folders at all answers so at every save;
// saying it once per folder is enough.
bool folderFlushUnsupported(const std::error_code& error) {
    return error == std::errc::invalid_argument || error == std::errc::not_supported ||
           error == std::errc::operation_not_supported;
}

bool firstUnsupportedFlushOf(const fs::path& folder) {
    static std::mutex mutex;
    static std::set<fs::path> warned;
    std::lock_guard lock(mutex);
    return warned.insert(folder).second;
}

void reportFolderFlush(const fs::path& target, const std::error_code& error) {
    const fs::path folder = target.parent_path();
    if (!folderFlushUnsupported(error)) {
        consoleLogger->warn("Saved {}, but its folder could not be flushed to the disk: {}", target.string(),
                            error.message());
    } else if (firstUnsupportedFlushOf(folder)) {
        consoleLogger->warn("Saved {}, but its folder could not be flushed to the disk: {} (its file system cannot "
                            "flush folders; not said again for this folder)",
                            target.string(), error.message());
    }
}

// Writes the contents into the new file and flushes them through its own
// descriptor; the first error wins.
std::error_code fill(platform::NewFile& file, const std::function<void(std::ostream&)>& write,
                     const AtomicFileCalls& calls) {
    NewFileBuffer buffer(file);
    std::ostream out(&buffer);
    write(out);
    out.flush();
    if (out.fail()) {
        return buffer.error() ? buffer.error() : std::make_error_code(std::errc::io_error);
    }
    // Without the flush, a power loss soon after the rename may leave the new
    // name on a file whose bytes never reached the disk: an empty file.
    if (const std::error_code error = calls.syncFile(file)) {
        return error;
    }
    return file.close();
}

} // namespace

std::string AtomicWriteResult::message() const {
    switch (failedStep) {
    case AtomicWriteStep::None:
        return {};
    case AtomicWriteStep::Permission:
        return fmt::format("You have no permission to write '{}'; it was left as it was.", file.string());
    case AtomicWriteStep::NotRegular:
        return fmt::format("'{}' is not a regular file (a named pipe, device or socket); it was left as it was.",
                           file.string());
    case AtomicWriteStep::Write:
        return fmt::format("Could not write '{}': {}.", file.string(), error.message());
    case AtomicWriteStep::Rename:
        return fmt::format("Could not replace '{}': {}.", file.string(), error.message());
    }
    return {};
}

std::expected<fs::path, std::error_code> followSymbolicLinks(fs::path path) {
    for (int followed = 0; followed <= kMaxLinks; ++followed) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) {
            return path;
        }
        const fs::path target = fs::read_symlink(path, error);
        if (error) {
            return std::unexpected(error);
        }
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return std::unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels));
}

const AtomicFileCalls& AtomicFileCalls::system() {
    static const AtomicFileCalls calls{syncNewFile, renameFile, platform::syncFolder};
    return calls;
}

AtomicWriteResult writeFileAtomically(const fs::path& path, std::string_view bytes, const AtomicFileCalls& calls) {
    return writeFileAtomically(
        path, [bytes](std::ostream& out) { out.write(bytes.data(), std::streamsize(bytes.size())); }, calls);
}

AtomicWriteResult writeFileAtomically(const fs::path& path, const std::function<void(std::ostream&)>& write,
                                      const AtomicFileCalls& calls) {
    // Renaming over a link would replace the link itself with a regular file.
    const auto followed = followSymbolicLinks(path);
    if (!followed) {
        return {AtomicWriteStep::Write, followed.error(), {}};
    }
    const fs::path& target = *followed;
    std::error_code statusError;
    const fs::file_status old = fs::status(target, statusError);
    const bool replacing = !statusError && fs::is_regular_file(old);
    // A named pipe or device (a link to /dev/null, say) is the system's or the
    // user's own node: renaming over it would put a regular file in its place.
    // A folder is left to the rename, which cannot replace it either.
    if (!statusError && fs::exists(old) && !replacing && !fs::is_directory(old)) {
        return {AtomicWriteStep::NotRegular, std::make_error_code(std::errc::invalid_argument), target};
    }
    // The rename needs only the folder's permission, so it would replace a
    // file the user may not write; such a file is refused instead.
    if (replacing) {
        const auto mayWrite = platform::userMayWrite(target);
        if (!mayWrite) {
            return {AtomicWriteStep::Write, mayWrite.error(), target};
        }
        if (!*mayWrite) {
            return {AtomicWriteStep::Permission, std::make_error_code(std::errc::permission_denied), target};
        }
    }
    fs::path prefix = target;
    prefix += ".tmp-";
    auto created = platform::NewFile::create(prefix, replacing ? kPrivate : kNewFile);
    if (!created) {
        return {AtomicWriteStep::Write, created.error(), target};
    }
    platform::NewFile& file = *created;
    std::error_code ignored;
    const auto removeTemporary = [&] {
        file.close();
        fs::remove(file.path(), ignored);
    };
    // The user may have narrowed the file's permissions; the new file has them
    // before its bytes are written and flushed.
    if (replacing) {
        if (const std::error_code error = file.setPermissions(old.permissions())) {
            removeTemporary();
            return {AtomicWriteStep::Write, error, target};
        }
    }
    std::error_code filled;
    try {
        filled = fill(file, write, calls);
    } catch (...) {
        // A writer that throws (out of memory) leaves no temporary file behind.
        removeTemporary();
        throw;
    }
    if (filled) {
        removeTemporary();
        return {AtomicWriteStep::Write, filled, target};
    }
    if (const std::error_code error = calls.rename(file.path(), target)) {
        fs::remove(file.path(), ignored);
        return {AtomicWriteStep::Rename, error, target};
    }
    if (const std::error_code error = calls.syncFolder(target.parent_path())) {
        reportFolderFlush(target, error);
    }
    return {};
}
