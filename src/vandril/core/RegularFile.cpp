#include "vandril/core/RegularFile.h"

#include "platform/readfile/OpenForReading.h"

namespace fs = std::filesystem;

std::expected<RegularFile, RegularFileError> openRegularFile(const fs::path& path) {
    // A first look spares opening what is plainly no regular file (opening
    // some devices does something); the type that counts is the open file's.
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) {
        return std::unexpected(RegularFileError::NotFound);
    }
    if (!error && status.type() != fs::file_type::regular) {
        return std::unexpected(RegularFileError::NotRegular);
    }
    auto opened = platform::openForReading(path);
    if (!opened) {
        const bool missing = opened.error() == std::errc::no_such_file_or_directory ||
                             opened.error() == std::errc::not_a_directory;
        return std::unexpected(missing ? RegularFileError::NotFound : RegularFileError::OpenFailed);
    }
    if (opened->type != fs::file_type::regular) {
        return std::unexpected(RegularFileError::NotRegular);
    }
    return RegularFile{std::move(opened->stream), opened->size};
}
