#pragma once
// Opens a file for reading and tells what was opened, from the open
// descriptor itself: a check of the path followed by an open of the same name
// could open something else (a named pipe swapped in between, which would
// hold the reading thread until a writer came).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <istream>
#include <memory>
#include <system_error>

namespace platform {

struct OpenedForReading {
    // A binary stream over the file, for a regular file only; it closes the file.
    std::unique_ptr<std::istream> stream;
    // The type and size of the file that was opened (fstat of its descriptor).
    std::filesystem::file_type type = std::filesystem::file_type::none;
    std::uint64_t size = 0;
};

// Opens `path` (links followed) for reading without waiting (O_NONBLOCK: a
// named pipe with no writer opens at once), then reads the type of the open
// file. A file that is not regular is closed again at once and only its type
// is reported. A regular file under another process's lease waits, as any
// open does, until the lease is given up. Fails with the system's error
// (no_such_file_or_directory, permission_denied...).
std::expected<OpenedForReading, std::error_code> openForReading(const std::filesystem::path& path);

} // namespace platform
