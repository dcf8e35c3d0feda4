#include "vandril/image/internal/TiffClient.h"

#include "TiffTestFiles.h"
#include "support/LargestAllocation.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <array>
#include <bit>
#include <sstream>
#include <string>
#include <vector>

namespace {

using image_internal::TiffHandle;
using image_internal::TiffSource;

std::istringstream streamOf(const std::vector<uint8_t>& bytes) {
    return std::istringstream(std::string(bytes.begin(), bytes.end()));
}

// The file in memory (mapped for the library) and read through the stream
// give the same image; the stream stays usable after a read past its end.
TEST(TiffSourceTest, ReadsTheSameImageInMemoryAndThroughTheStream) {
    tiff_test::TiffSpec s;
    s.width = 40;
    s.height = 20;
    s.compression = COMPRESSION_LZW;
    const std::vector<uint8_t> file = tiff_test::writeTiff(s, tiff_test::samplesOf(s));
    std::vector<std::vector<uint32_t>> rasters;
    for (const uint64_t keepLimit : {uint64_t(1) << 20, uint64_t(0)}) {
        std::istringstream stream = streamOf(file);
        TiffSource source(stream, keepLimit);
        EXPECT_EQ(source.size(), file.size());
        const TiffHandle tif(source.open("test", 0));
        ASSERT_TRUE(tif);
        const thandle_t client = TIFFClientdata(tif.get());
        void* base = nullptr;
        toff_t mappedSize = 0;
        EXPECT_EQ(TIFFGetMapFileProc(tif.get())(client, &base, &mappedSize) != 0, keepLimit != 0);
        // A read past the end gives nothing and leaves the size true.
        std::array<uint8_t, 16> past{};
        TIFFGetSeekProc(tif.get())(client, file.size() + 100, SEEK_SET);
        EXPECT_EQ(TIFFGetReadProc(tif.get())(client, past.data(), past.size()), 0);
        TIFFGetSeekProc(tif.get())(client, file.size() - 4, SEEK_SET);
        EXPECT_EQ(TIFFGetReadProc(tif.get())(client, past.data(), past.size()), 4);
        EXPECT_EQ(TIFFGetReadProc(tif.get())(client, past.data(), past.size()), 0);
        EXPECT_EQ(TIFFGetSizeProc(tif.get())(client), file.size());
        std::vector<uint32_t> raster(40 * 20);
        ASSERT_EQ(TIFFReadRGBAImageOriented(tif.get(), 40, 20, raster.data(), ORIENTATION_TOPLEFT, 1), 1);
        rasters.push_back(raster);
    }
    EXPECT_EQ(rasters[0], rasters[1]);
}

// A directory claiming 1073758208 rows of 16384 bytes in one uncompressed
// strip, with an ImageDescription past the end of the 102-byte file: read
// through the stream, the failed read of the description must not hide the
// file's size from the library, which then declines to chop the strip into
// two arrays of 8 GiB; the cap on single allocations stands behind it.
TEST(TiffSourceTest, StreamKeepsTheLibrarysSizeChecksAfterAFailedRead) {
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const Entry entries[] = {
        {TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, 16384},     {TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, 1073758208},
        {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 1, 8},     {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, 1, PHOTOMETRIC_MINISBLACK},
        {TIFFTAG_IMAGEDESCRIPTION, TIFF_ASCII, 100, 1000000}, {TIFFTAG_STRIPOFFSETS, TIFF_LONG, 1, 98},
        {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 1, 4},
    };
    std::vector<uint8_t> file = {'I', 'I', 42, 0, 8, 0, 0, 0, uint8_t(std::size(entries)), 0};
    for (const Entry& e : entries) {
        const auto bytes = std::bit_cast<std::array<uint8_t, 12>>(e);
        file.insert(file.end(), bytes.begin(), bytes.end());
    }
    file.insert(file.end(), {0, 0, 0, 0, 1, 2, 3, 4});
    ASSERT_EQ(file.size(), 102u);
    for (const uint64_t cap : {uint64_t(0), uint64_t(64) << 20}) {
        SCOPED_TRACE(testing::Message() << "cap " << cap);
        std::istringstream stream = streamOf(file);
        TiffSource source(stream, 0);
        const LargestAllocation largest;
        const TiffHandle tif(source.open("test", cap));
        if (largest.available()) {
            EXPECT_LT(largest.bytes(), size_t(64) << 20);
        }
    }
}

} // namespace
