#pragma once
// Opens a file for reading when, and only when, it is a regular file (links
// followed). The one check the file cache, the image loader and the
// playground's workspace loader make before they read: the type is taken
// from the file actually opened, so a named pipe or device swapped in after
// a look at the path is never read, and the open never waits for a writer.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <istream>
#include <memory>

enum class RegularFileError {
    NotFound,   // nothing at the path (or a folder on the way is missing)
    NotRegular, // a folder, named pipe, device or socket
    OpenFailed, // there, but the system refused to open it (permissions...)
};

struct RegularFile {
    std::unique_ptr<std::istream> stream; // binary, at the start; closes the file
    std::uint64_t size = 0;               // the size of the opened file
};

// Thread-safe; nothing is opened when the path is already seen not to be a
// regular file.
std::expected<RegularFile, RegularFileError> openRegularFile(const std::filesystem::path& path);
