#pragma once
// A map from path to file contents through which shaders, fonts and documents
// are read. Compiled-in files registered with addFiles are served from memory,
// before and instead of any disk file of the same path; other files are read
// whole from disk on request, and kept only when the caller asks.
//
// Any thread may call any member: reads share a lock and changes of the map
// take it alone, so a registration on the main thread cannot race a worker's read.

#include "vandril/core/EmbeddedFile.h"
#include "vandril/core/FileCacheKey.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <shared_mutex>
#include <span>
#include <string_view>
#include <vector>

class FileCache {
public:
    enum class Error : int32_t {
        Ok = 0,
        NotFound = 1,   // no such file
        OpenFailed = 2, // exists but cannot be opened as a file (also a directory)
        ReadFailed = 3, // empty, size unknown, or fewer bytes read than the size
    };
    static std::string_view errorText(Error error);

    struct Result {
        std::vector<uint8_t> data; // empty unless error is Ok
        Error error = Error::Ok;
    };

    // Copies each row's contents under its path, replacing an entry with the
    // same key (also one kept from disk earlier). Rows are taken in table order.
    void addFiles(std::span<const EmbeddedFile> files);

    // The contents of one file: from the map when the key is there, else from
    // disk (stored in the map when `keep` is set). A "\" in the path is a
    // separator on disk too. A failing existence test other than "not there"
    // raises std::filesystem::filesystem_error ("exists").
    Result getFile(const std::filesystem::path& path, bool keep);

    // True when the map holds the key or the path exists on disk; raises as getFile does.
    bool exists(const std::filesystem::path& path) const;
    // True when the map holds the key (a compiled-in file, or one kept from
    // disk); the disk is not consulted.
    bool holds(const std::filesystem::path& path) const;

private:
    std::map<FileCacheKey, std::vector<uint8_t>> files_; // guarded by mutex_
    mutable std::shared_mutex mutex_;
};
