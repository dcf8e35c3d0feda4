#pragma once
// Why libtiff could not open a file, found from the file's header and first
// directory (TIFF 6.0 section 2, BigTIFF alike), in plain words for the
// TIFF reader's refusal: the library's own message names no file and says
// "Cannot handle zero scanline size" of an image of zero width.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace image_internal {

enum class TiffDirectoryFault {
    None,
    DirectoryPastTheEnd, // the header names a first directory the file does not hold
    EmptyImage,          // ImageWidth or ImageLength is 0
    ValuesPastTheEnd,    // a tag's values lie past the end of the file
};

struct TiffDirectoryProblem {
    TiffDirectoryFault fault = TiffDirectoryFault::None;
    std::string text; // empty when nothing here explains the failure
};

// Reads the header and the first directory of `stream` (`fileSize` bytes)
// from its start; the stream's state is cleared afterwards. `libraryError`
// is the library's last message: of several tags whose values lie past the
// end, the one it names is reported. Reads at most the header and one
// directory of at most 4096 entries.
TiffDirectoryProblem tiffDirectoryProblem(std::istream& stream, uint64_t fileSize, std::string_view libraryError);

} // namespace image_internal
