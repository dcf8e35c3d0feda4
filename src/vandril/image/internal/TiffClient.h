#pragma once
// libtiff opened on a std::istream through the library's client procedures,
// with a cap on every allocation the library makes. The procedures always
// report the stream's true size, also after a read past its end, so that the
// library's checks of sizes against the file hold; a file that fits in
// memory is read once and handed to the library as a mapped file.

#include <tiffio.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

namespace image_internal {

// The bytes libtiff reads through: the whole file in memory, or the stream.
// Outlives the TIFF handle opened on it.
class TiffSource {
public:
    // Reads the stream from offset 0 into memory when it holds at most
    // `keepLimit` bytes; otherwise reads through the stream at each request.
    TiffSource(std::istream& stream, uint64_t keepLimit);
    TiffSource(const TiffSource&) = delete;
    TiffSource& operator=(const TiffSource&) = delete;

    uint64_t size() const { return size_; }

    // Opens the source for reading, the library allocating at most
    // `maxSingleAllocation` bytes at once (0: no cap); null when the library
    // cannot read its directory. `name` is the file name in the library's
    // messages; the handle's warnings go to `warning` with `warningData`
    // (the process-wide handler when it returns 0).
    TIFF* open(const char* name, uint64_t maxSingleAllocation, TIFFErrorHandlerExtR warning = nullptr,
               void* warningData = nullptr);

private:
    static tmsize_t read(thandle_t handle, void* buffer, tmsize_t bytes);
    static tmsize_t write(thandle_t, void*, tmsize_t);
    static toff_t seek(thandle_t handle, toff_t offset, int whence);
    static int close(thandle_t);
    static toff_t sizeOf(thandle_t handle);
    static int map(thandle_t handle, void** base, toff_t* size);
    static void unmap(thandle_t, void*, toff_t);

    std::istream& stream_;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
    std::vector<uint8_t> bytes_; // the whole file, or empty when read through the stream
    bool kept_ = false;
};

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

} // namespace image_internal
