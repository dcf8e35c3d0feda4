#pragma once
// TIFF files for the reader tests, written through libtiff's own writer from
// a description, with the samples they hold.

#include "vandril/image/ImageLoader.h"

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace tiff_test {

// One TIFF file written through libtiff's writer.
struct TiffSpec {
    uint32_t width = 5, height = 3;
    uint16_t spp = 3, bps = 8;
    uint16_t sampleFormat = 0; // 0: no SampleFormat tag
    uint16_t compression = COMPRESSION_NONE;
    uint16_t photometric = PHOTOMETRIC_RGB;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t orientation = 0; // 0: no Orientation tag
    uint16_t predictor = 0;   // 0: no Predictor tag
    uint32_t tileWidth = 0, tileHeight = 0;
    bool bigEndian = false;
    bool bigTiff = false; // header version 43, 64-bit offsets
    uint16_t extraSample = EXTRASAMPLE_UNASSALPHA; // what a 4th (gray: 2nd) sample holds
    bool declareExtraSamples = true; // false: no ExtraSamples tag at all
    uint16_t fillOrder = 0;          // 0: no FillOrder tag
    uint32_t rowsPerStrip = 0;       // 0: one strip (per plane)
};

// Chunky samples in file row order, the same pattern for every file of a
// size. 32-bit float samples are finite values with every mantissa bit in use.
inline std::vector<uint8_t> samplesOf(const TiffSpec& s) {
    std::vector<uint8_t> data(size_t(s.width) * s.height * s.spp * s.bps / 8);
    if (s.bps == 32 && s.sampleFormat == SAMPLEFORMAT_IEEEFP) {
        for (size_t i = 0; i < data.size() / 4; ++i) {
            const float value = (float(i) - 7.0f) / 3.0f * (i % 2 ? 1e3f : 1e-3f);
            std::memcpy(data.data() + 4 * i, &value, 4);
        }
        return data;
    }
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = uint8_t(i * 13 + i / 11);
    }
    if (s.spp == 4 && s.bps == 8) {
        for (size_t i = 3; i < data.size(); i += 4) {
            data[i] = 0xFF; // opaque, so that associating alpha changes nothing
        }
    }
    return data;
}

inline std::filesystem::path tempPath(const std::string& name) {
    static std::atomic<int> counter;
    return std::filesystem::temp_directory_path() /
           ("tiff-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + name);
}

inline std::vector<uint8_t> writeTiff(const TiffSpec& s, const std::vector<uint8_t>& data) {
    const std::filesystem::path path = tempPath("w.tif");
    const std::string mode = std::string(s.bigEndian ? "wb" : "wl") + (s.bigTiff ? "8" : "");
    TIFF* tif = TIFFOpen(path.c_str(), mode.c_str());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.spp);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.bps);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, s.compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, s.planar);
    if (s.sampleFormat) {
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, s.sampleFormat);
    }
    if (s.orientation) {
        TIFFSetField(tif, TIFFTAG_ORIENTATION, s.orientation);
    }
    if (s.predictor) {
        TIFFSetField(tif, TIFFTAG_PREDICTOR, s.predictor);
    }
    if (s.fillOrder) {
        // The writer stores the bits of each byte in this order.
        TIFFSetField(tif, TIFFTAG_FILLORDER, s.fillOrder);
    }
    // Samples beyond the colour ones: the first is `extraSample`, any further
    // ones unspecified.
    const bool gray = s.photometric == PHOTOMETRIC_MINISBLACK || s.photometric == PHOTOMETRIC_MINISWHITE;
    const uint16_t colourSamples = gray ? 1 : s.photometric == PHOTOMETRIC_SEPARATED ? 4 : 3;
    if (s.declareExtraSamples && s.spp > colourSamples &&
        (gray || s.photometric == PHOTOMETRIC_SEPARATED || s.spp == 4)) {
        std::vector<uint16_t> extras(s.spp - colourSamples, EXTRASAMPLE_UNSPECIFIED);
        extras[0] = s.extraSample;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(extras.size()), extras.data());
    }
    if (s.photometric == PHOTOMETRIC_PALETTE) {
        // The library takes 2^bps entries of each colour.
        const size_t entries = size_t(1) << std::min<uint16_t>(s.bps, 16);
        std::vector<uint16_t> r(std::max<size_t>(entries, 256)), g(r.size()), b(r.size());
        for (int i = 0; i < 256; ++i) {
            r[i] = uint16_t(i * 257);
            g[i] = uint16_t((255 - i) * 257);
            b[i] = uint16_t((i * 7 % 256) * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    const size_t pixelBytes = size_t(s.spp) * s.bps / 8;
    const size_t sampleBytes = s.bps / 8u;
    const bool separate = s.planar == PLANARCONFIG_SEPARATE;
    // Separate planes hold one sample of each pixel, in plane order.
    const size_t storedPixelBytes = separate ? sampleBytes : pixelBytes;
    const auto copyPixels = [&](uint8_t* out, size_t firstPixel, size_t count, uint16_t plane) {
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* from = data.data() + (firstPixel + i) * pixelBytes + (separate ? plane * sampleBytes : 0);
            std::memcpy(out + i * storedPixelBytes, from, storedPixelBytes);
        }
    };
    if (s.tileWidth) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, s.tileWidth);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, s.tileHeight);
        std::vector<uint8_t> tile(TIFFTileSize(tif));
        for (uint16_t plane = 0; plane < (separate ? s.spp : 1); ++plane) {
            for (uint32_t y = 0; y < s.height; y += s.tileHeight) {
                for (uint32_t x = 0; x < s.width; x += s.tileWidth) {
                    std::fill(tile.begin(), tile.end(), 0);
                    for (uint32_t ty = 0; ty < s.tileHeight && y + ty < s.height; ++ty) {
                        const uint32_t n = std::min(s.tileWidth, s.width - x);
                        copyPixels(tile.data() + ty * s.tileWidth * storedPixelBytes, size_t(y + ty) * s.width + x,
                                   n, plane);
                    }
                    TIFFWriteTile(tif, tile.data(), x, y, 0, plane);
                }
            }
        }
    } else if (separate) {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip ? s.rowsPerStrip : s.height);
        std::vector<uint8_t> row(s.width * sampleBytes);
        for (uint16_t plane = 0; plane < s.spp; ++plane) {
            for (uint32_t y = 0; y < s.height; ++y) {
                copyPixels(row.data(), size_t(y) * s.width, s.width, plane);
                TIFFWriteScanline(tif, row.data(), y, plane);
            }
        }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip ? s.rowsPerStrip : s.height);
        for (uint32_t y = 0; y < s.height; ++y) {
            // libtiff may swap the bytes of the buffer it is given in place.
            std::vector<uint8_t> row(data.begin() + std::ptrdiff_t(y * s.width * pixelBytes),
                                     data.begin() + std::ptrdiff_t((y + 1) * s.width * pixelBytes));
            // Samples of fewer than 8 bits, or of a size that is not whole
            // bytes per pixel, take the library's row size (their values do
            // not matter to the tests that write them).
            row.resize(std::max(row.size(), size_t(TIFFScanlineSize(tif))));
            TIFFWriteScanline(tif, row.data(), y, 0);
        }
    }
    TIFFClose(tif);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    std::filesystem::remove(path);
    return bytes;
}

// Loads `bytes` as the viewer loads a file on disk: written to a .tif file
// and opened by its path. Null when no reader takes the file.
inline std::unique_ptr<ImageLoader> loadFromDisk(const std::vector<uint8_t>& bytes) {
    const std::filesystem::path path = tempPath("disk.tif");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    auto result = ImageLoader::loadFile(path, {}, 0);
    std::filesystem::remove(path);
    return result ? std::move(*result) : nullptr;
}

} // namespace tiff_test
