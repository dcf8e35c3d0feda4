#include "vandril/core/AtomicFile.h"

#include "vandril/core/Logger.h"

#include "platform/filesync/FileSync.h"

#include <cerrno>
#include <expected>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The system's own limit on links followed in one path lookup (Linux's MAXSYMLINKS).
constexpr int kMaxLinks = 40;

std::error_code lastError() {
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

// The file a path names once every symbolic link on its last component is
// followed; a relative link target counts from the link's own folder.
std::expected<fs::path, std::error_code> followLinks(fs::path path) {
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

std::error_code renameFile(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    return error;
}

} // namespace

const AtomicFileCalls& AtomicFileCalls::system() {
    static const AtomicFileCalls calls{platform::syncFile, renameFile, platform::syncFolder};
    return calls;
}

AtomicWriteResult writeFileAtomically(const fs::path& path, std::string_view bytes, const AtomicFileCalls& calls) {
    return writeFileAtomically(
        path, [bytes](std::ostream& out) { out.write(bytes.data(), std::streamsize(bytes.size())); }, calls);
}

AtomicWriteResult writeFileAtomically(const fs::path& path, const std::function<void(std::ostream&)>& write,
                                      const AtomicFileCalls& calls) {
    // Renaming over a link would replace the link itself with a regular file.
    const auto followed = followLinks(path);
    if (!followed) {
        return {AtomicWriteStep::Write, followed.error()};
    }
    const fs::path& target = *followed;
    fs::path temporary = target;
    temporary += ".tmp";
    std::error_code ignored;
    {
        errno = 0;
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file.is_open()) {
            return {AtomicWriteStep::Write, lastError()};
        }
        errno = 0;
        write(file);
        // A full disk may show only when the buffered rest is flushed by close.
        file.close();
        if (file.fail()) {
            const std::error_code error = lastError();
            fs::remove(temporary, ignored);
            return {AtomicWriteStep::Write, error};
        }
    }
    // Without the flush, a power loss soon after the rename may leave the new
    // name on a file whose bytes never reached the disk: an empty file.
    if (const std::error_code error = calls.syncFile(temporary)) {
        fs::remove(temporary, ignored);
        return {AtomicWriteStep::Write, error};
    }
    // The user may have narrowed the file's permissions; the new file keeps them.
    const fs::file_status old = fs::status(target, ignored);
    if (!ignored && fs::is_regular_file(old)) {
        fs::permissions(temporary, old.permissions(), ignored);
    }
    if (const std::error_code error = calls.rename(temporary, target)) {
        fs::remove(temporary, ignored);
        return {AtomicWriteStep::Rename, error};
    }
    if (const std::error_code error = calls.syncFolder(target.parent_path())) {
        consoleLogger->warn("Saved {}, but its folder could not be flushed to the disk: {}", target.string(),
                            error.message());
    }
    return {};
}
