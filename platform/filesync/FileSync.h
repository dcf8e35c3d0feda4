#pragma once
// Flushes what the system still holds in memory for a file or a folder to the
// storage device, so that a save survives a power loss right after it: the
// file's bytes before it is renamed into place, and the folder's entries after.

#include <filesystem>
#include <system_error>

namespace platform {

// Flushes the file's contents and attributes (fsync). The file is only opened
// for this, for reading where its permissions allow, else for writing.
std::error_code syncFile(const std::filesystem::path& file);

// Flushes the folder's entries, among them a rename made in it. An empty path
// means the current folder.
std::error_code syncFolder(const std::filesystem::path& folder);

} // namespace platform
