#include "vandril/core/AtomicFile.h"

#include <cerrno>
#include <fstream>

namespace {

namespace fs = std::filesystem;

std::error_code lastError() {
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

} // namespace

AtomicWriteResult writeFileAtomically(const fs::path& path, std::string_view bytes) {
    return writeFileAtomically(path, [bytes](std::ostream& out) { out.write(bytes.data(), std::streamsize(bytes.size())); });
}

AtomicWriteResult writeFileAtomically(const fs::path& path, const std::function<void(std::ostream&)>& write) {
    fs::path temporary = path;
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
    // The user may have narrowed the file's permissions; the new file keeps them.
    const fs::file_status old = fs::status(path, ignored);
    if (!ignored && fs::is_regular_file(old)) {
        fs::permissions(temporary, old.permissions(), ignored);
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) {
        fs::remove(temporary, ignored);
        return {AtomicWriteStep::Rename, error};
    }
    return {};
}
