#pragma once
// One row of a compiled-in file table. The tables are generated at build time
// from the source tree (cmake/EmbedFiles.cmake): each set defines
// `<set>TextFiles` and `<set>BinaryFiles`, declared in "embedded/<set>Files.h".
// Rows, paths and contents live until static destruction.

#include <cstdint>
#include <filesystem>

struct EmbeddedFile {
    const std::filesystem::path* path; // relative, "/" separators, as in the source tree
    const uint8_t* data;               // first byte of the contents
    uint64_t size;                     // number of bytes
};
