#include "vandril/core/FileCache.h"

#include "vandril/core/RegularFile.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 4> kErrorTexts = {
    "ok",
    "file not found",
    "failed to open the file",
    "failed to read the file",
};
static_assert(kErrorTexts.size() == static_cast<size_t>(FileCache::Error::ReadFailed) + 1);

// Paths may arrive with "\" separators (joined for another platform, or from a
// workspace file); on disk they mean the same as "/".
fs::path diskPath(const fs::path& path) {
    std::string text = path.native();
    std::replace(text.begin(), text.end(), '\\', '/');
    return fs::path(std::move(text));
}

// The file's type, following links; not_found when it is not there. Any other
// failure of the test is raised, as the existence test does.
fs::file_type fileType(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) {
        return fs::file_type::not_found;
    }
    if (error) {
        throw fs::filesystem_error("exists", path, error);
    }
    return status.type();
}

FileCache::Result readFromDisk(const fs::path& path) {
    if (fileType(path) == fs::file_type::not_found) {
        return {{}, FileCache::Error::NotFound};
    }
    // Only regular files are read: a directory cannot be, and opening a FIFO
    // would block until some writer came along.
    auto file = openRegularFile(path);
    if (!file) {
        return {{}, file.error() == RegularFileError::NotFound ? FileCache::Error::NotFound
                                                               : FileCache::Error::OpenFailed};
    }
    if (file->size == 0) {
        return {{}, FileCache::Error::ReadFailed};
    }
    std::vector<uint8_t> data(static_cast<size_t>(file->size));
    file->stream->read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
    // A file that shrank since its size was taken (an editor saving it) would
    // otherwise come back with a zero-filled tail.
    if (size_t(file->stream->gcount()) != data.size()) {
        return {{}, FileCache::Error::ReadFailed};
    }
    return {std::move(data), FileCache::Error::Ok};
}

} // namespace

std::string_view FileCache::errorText(Error error) {
    const auto index = static_cast<size_t>(error);
    return index < kErrorTexts.size() ? kErrorTexts[index] : "unknown error";
}

void FileCache::addFiles(std::span<const EmbeddedFile> files) {
    std::unique_lock lock(mutex_);
    for (const EmbeddedFile& file : files) {
        std::vector<uint8_t> data(file.data, file.data + file.size);
        files_.insert_or_assign(FileCacheKey(*file.path), std::move(data));
    }
}

FileCache::Result FileCache::getFile(const fs::path& path, bool keep) {
    const FileCacheKey key(path);
    {
        std::shared_lock lock(mutex_);
        if (auto it = files_.find(key); it != files_.end()) {
            return {it->second, Error::Ok};
        }
    }
    Result result = readFromDisk(diskPath(path));
    if (result.error != Error::Ok || !keep) {
        return result;
    }
    std::unique_lock lock(mutex_);
    const auto it = files_.insert_or_assign(key, std::move(result.data)).first;
    return {it->second, Error::Ok};
}

bool FileCache::holds(const fs::path& path) const {
    std::shared_lock lock(mutex_);
    return files_.contains(FileCacheKey(path));
}

bool FileCache::exists(const fs::path& path) const {
    {
        std::shared_lock lock(mutex_);
        if (files_.contains(FileCacheKey(path))) {
            return true;
        }
    }
    return fileType(diskPath(path)) != fs::file_type::not_found;
}
