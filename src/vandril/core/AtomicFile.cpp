#include "vandril/core/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <memory>

namespace {

namespace fs = std::filesystem;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::error_code lastError() {
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

} // namespace

AtomicWriteResult writeFileAtomically(const fs::path& path, std::string_view bytes) {
    fs::path temporary = path;
    temporary += ".tmp";
    std::error_code ignored;
    {
        errno = 0;
        FilePtr file(std::fopen(temporary.c_str(), "wb"));
        if (!file) {
            return {AtomicWriteStep::Write, lastError()};
        }
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() &&
                             std::fflush(file.get()) == 0;
        // A full disk may show only when the buffered rest is flushed by fclose.
        if (!written || std::fclose(file.release()) != 0) {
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
