#include "vandril/image/TiffLoader.h"

#include "vandril/core/Logger.h"
#include "vandril/core/PrintableText.h"
#include "vandril/core/Text.h"
#include "vandril/image/ImageLimits.h"
#include "vandril/image/internal/StreamBytes.h"

#include "hostimg/CopySurfaceRegion.h"
#include "hostimg/FlipVertically.h"
#include "pixtype/HalfFloat.h"

#include <fmt/format.h>
#include <tiffio.h>
#include <tiffio.hxx>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <istream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Format = pixtype::Format;

// The library's last error on this thread: a failed read names it.
thread_local std::string lastTiffError;

// libtiff hands a printf-style format and its arguments; the formatted text is
// passed to the logger as an argument, never as its format string.
void logTiffError(const char* module, const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, args);
    lastTiffError = printableText(text);
    if (consoleLogger) {
        consoleLogger->error("{}", printableText(fmt::format("{} {}", module ? module : "", text)));
    }
}

// libtiff keeps one error handler for the whole process. It is installed by
// the first load only, so that loads running on several workers never write
// the library's handler while another load may call it.
void installErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] { TIFFSetErrorHandler(logTiffError); });
}

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

struct Tags {
    uint32_t width = 0, height = 0;
    uint32_t tileWidth = 0, tileHeight = 0; // the image extent for strip images
    bool tiled = false;
    uint16_t bitsPerSample = 1, samplesPerPixel = 1, sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t compression = COMPRESSION_NONE, photometric = 0, planar = PLANARCONFIG_CONTIG;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    uint32_t rowsPerStrip = 0;
    // What the first sample after the colour ones holds (EXTRASAMPLE_*);
    // unspecified when the file declares none.
    uint16_t firstExtraSample = EXTRASAMPLE_UNSPECIFIED;
};

// Tags with a default in the TIFF 6.0 specification take it when absent: a
// file without SampleFormat (339) holds unsigned integers (section 19).
Tags readTags(TIFF* tif) {
    Tags t;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &t.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &t.height);
    t.tiled = TIFFIsTiled(tif) != 0;
    t.tileWidth = t.width;
    t.tileHeight = t.height;
    if (t.tiled) {
        t.tileWidth = t.tileHeight = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &t.tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &t.tileHeight);
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &t.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &t.samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &t.sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &t.compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &t.photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &t.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &t.orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &t.rowsPerStrip);
    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds) == 1 && extraKinds != nullptr &&
        extraCount >= 1) {
        t.firstExtraSample = extraKinds[0];
    }
    return t;
}

// The format of an image read directly, or 0 for the RGBA interface. Float
// samples in separate planes are read directly and put together here; the
// other separate planes go through the RGBA interface, which assembles them.
Format directFormat(const Tags& t) {
    if (t.samplesPerPixel < 1 || t.samplesPerPixel > 4) {
        return Format::UNDEFINED;
    }
    const bool isFloat = (t.bitsPerSample == 16 || t.bitsPerSample == 32) && t.sampleFormat == SAMPLEFORMAT_IEEEFP;
    if (t.planar != PLANARCONFIG_CONTIG && !(isFloat && t.planar == PLANARCONFIG_SEPARATE)) {
        return Format::UNDEFINED;
    }
    // libtiff's RGBA interface reads no float samples (libtiff 4.5), so
    // 16- and 32-bit float gray and RGB images are always read directly; the
    // library decodes their compression and predictor while reading rows or
    // tiles.
    if ((t.bitsPerSample == 16 || t.bitsPerSample == 32) && t.sampleFormat == SAMPLEFORMAT_IEEEFP &&
        (t.photometric == PHOTOMETRIC_MINISBLACK || t.photometric == PHOTOMETRIC_RGB)) {
        constexpr Format kFloats[2][4] = {
            {Format::R16_SFLOAT, Format::R16G16_SFLOAT, Format::R16G16B16_SFLOAT, Format::R16G16B16A16_SFLOAT},
            {Format::R32_SFLOAT, Format::R32G32_SFLOAT, Format::R32G32B32_SFLOAT, Format::R32G32B32A32_SFLOAT}};
        return kFloats[t.bitsPerSample == 32][t.samplesPerPixel - 1];
    }
    if (t.compression != COMPRESSION_NONE || t.photometric != PHOTOMETRIC_RGB ||
        (t.bitsPerSample != 8 && t.bitsPerSample != 16)) {
        return Format::UNDEFINED;
    }
    constexpr Format kFormats[2][3][4] = {
        {{Format::R8_UNORM, Format::R8G8_UNORM, Format::R8G8B8_UNORM, Format::UNDEFINED},
         {Format::R8_SNORM, Format::R8G8_SNORM, Format::R8G8B8_SNORM, Format::R8G8B8A8_SNORM},
         {Format::R8_UNORM, Format::R8G8_UNORM, Format::R8G8B8_UNORM, Format::UNDEFINED}},
        {{Format::R16_UNORM, Format::R16G16_UNORM, Format::R16G16B16_UNORM, Format::R16G16B16A16_UNORM},
         {Format::R16_SNORM, Format::R16G16_SNORM, Format::R16G16B16_SNORM, Format::R16G16B16A16_SNORM},
         {Format::R16_SFLOAT, Format::R16G16_SFLOAT, Format::R16G16B16_SFLOAT, Format::R16G16B16A16_SFLOAT}},
    };
    if (t.sampleFormat < SAMPLEFORMAT_UINT || t.sampleFormat > SAMPLEFORMAT_IEEEFP) {
        return Format::UNDEFINED;
    }
    return kFormats[t.bitsPerSample == 16][t.sampleFormat - 1][t.samplesPerPixel - 1];
}

// Whether the first extra sample is alpha: only one the file declares as
// alpha, associated or not, as the RGBA interface takes it for gray.
bool grayHasAlpha(const Tags& t) {
    return t.samplesPerPixel >= 2 &&
           (t.firstExtraSample == EXTRASAMPLE_ASSOCALPHA || t.firstExtraSample == EXTRASAMPLE_UNASSALPHA);
}

// The format a float gray image (with alpha) is shown in: its gray spread
// over red, green and blue, as the RGBA interface does for the other gray
// images, and alpha only when the file declares it; 0 for every other image.
Format spreadGrayFormat(const Tags& t, Format direct) {
    if (t.photometric != PHOTOMETRIC_MINISBLACK || direct == Format::UNDEFINED ||
        !pixtype::pixelFormatInfo(direct).isFloat) {
        return Format::UNDEFINED;
    }
    const bool alpha = grayHasAlpha(t);
    if (t.bitsPerSample == 16) {
        return alpha ? Format::R16G16B16A16_SFLOAT : Format::R16G16B16_SFLOAT;
    }
    return alpha ? Format::R32G32B32A32_SFLOAT : Format::R32G32B32_SFLOAT;
}

// Copies the gray (and alpha) samples of `gray`, whose texels hold every
// sample of a pixel, the first gray and the second alpha, into `rgb`, whose
// texels have three (four) samples of the same size; both have the same extent.
void spreadGray(const hostimg::UniqueTexture& gray, hostimg::UniqueTexture& rgb) {
    const auto in = gray.surfaceData<uint8_t>(0, 0, 0);
    const auto out = rgb.surfaceData<uint8_t>(0, 0, 0);
    const pixtype::FormatInfo& outInfo = pixtype::pixelFormatInfo(rgb.storage()->params.format);
    const size_t inTexel = pixtype::pixelFormatInfo(gray.storage()->params.format).blockByteSize;
    const size_t outTexel = outInfo.blockByteSize;
    const size_t element = outTexel / outInfo.componentCount;
    if (outInfo.componentCount == 4 && inTexel < 2 * element) {
        return;
    }
    const size_t texels = std::min(in.size() / inTexel, out.size() / outTexel);
    for (size_t i = 0; i < texels; ++i) {
        const uint8_t* from = in.data() + i * inTexel;
        uint8_t* to = out.data() + i * outTexel;
        for (size_t channel = 0; channel < 3; ++channel) {
            std::memcpy(to + channel * element, from, element);
        }
        if (outInfo.componentCount == 4) {
            std::memcpy(to + 3 * element, from + element, element);
        }
    }
}

hostimg::TextureParams paramsOf(Format format, uint32_t width, uint32_t height) {
    hostimg::TextureParams p;
    p.format = format;
    p.width = width;
    p.height = height;
    p.alignment = 4;
    return p;
}

// Mirrors the rows of `surface` (width × height texels of `texelBytes`) left to right.
void mirrorRows(std::span<uint8_t> surface, uint32_t width, uint32_t height, size_t texelBytes) {
    const size_t rowBytes = size_t(width) * texelBytes;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = surface.data() + y * rowBytes;
        for (uint32_t l = 0, r = width - 1; l < r; ++l, --r) {
            std::swap_ranges(row + l * texelBytes, row + (l + 1) * texelBytes, row + r * texelBytes);
        }
    }
}

// How the RGBA interface of libtiff 4.5 turns an Orientation into top-left
// order: it mirrors every row for orientations 2 and 3, reverses the rows for
// 3 and 4, and treats the transposed orientations 5-8 like 1-4 without
// transposing.
struct Turn {
    bool mirror = false; // right to left
    bool flip = false;   // bottom to top
};

Turn turnOf(uint16_t orientation) {
    const int base = (orientation >= 5 && orientation <= 8) ? orientation - 4 : orientation;
    return {base == ORIENTATION_TOPRIGHT || base == ORIENTATION_BOTRIGHT,
            base == ORIENTATION_BOTRIGHT || base == ORIENTATION_BOTLEFT};
}

// Puts directly read rows, which lie as the file stores them, the way the
// RGBA interface delivers them.
void applyOrientation(hostimg::UniqueTexture& texture, uint16_t orientation) {
    const hostimg::TextureParams& p = texture.storage()->params;
    const std::span<uint8_t> surface = texture.surfaceData<uint8_t>(0, 0, 0);
    const Turn turn = turnOf(orientation);
    if (turn.mirror) {
        mirrorRows(surface, p.width, p.height, pixtype::pixelFormatInfo(p.format).blockByteSize);
    }
    if (turn.flip) {
        hostimg::flipVertically(p.format, surface, surface, {p.width, p.height, 1});
    }
}

// libtiff's RGBA interface multiplies unassociated alpha into the colour
// (libtiff 4.5, putRGBUAcontig8bittile and its kin); the viewer shows samples
// as the file stores them. Declaring the alpha associated, in the open
// handle's directory only, makes the interface pass colour and alpha through
// unchanged (16-bit samples only rounded to 8 bits).
void keepUnassociatedAlpha(TIFF* tif) {
    uint16_t count = 0;
    uint16_t* kinds = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds) != 1 || kinds == nullptr) {
        return;
    }
    std::vector<uint16_t> declared(kinds, kinds + count);
    if (std::find(declared.begin(), declared.end(), EXTRASAMPLE_UNASSALPHA) == declared.end()) {
        return;
    }
    std::replace(declared.begin(), declared.end(), uint16_t(EXTRASAMPLE_UNASSALPHA), uint16_t(EXTRASAMPLE_ASSOCALPHA));
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, count, declared.data());
}

// Whether the file declares its first extra sample associated (premultiplied)
// alpha. Read before keepUnassociatedAlpha changes the handle's declaration.
bool hasAssociatedAlpha(TIFF* tif) {
    uint16_t count = 0;
    uint16_t* kinds = nullptr;
    return TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds) == 1 && kinds != nullptr && count >= 1 &&
           kinds[0] == EXTRASAMPLE_ASSOCALPHA;
}

// One element of a texel as a float and back: unorm and snorm codes as their
// normalized value, rounded to the nearest code and clamped on the way back;
// half and float as they are.
struct ElementCodec {
    uint32_t bytes = 0;
    bool isFloat = false;
    bool isSigned = false;

    double read(const uint8_t* p) const {
        if (bytes == 1) {
            return isSigned ? std::max(double(int8_t(*p)) / 127.0, -1.0) : double(*p) / 255.0;
        }
        if (bytes == 2) {
            uint16_t v;
            std::memcpy(&v, p, 2);
            if (isFloat) {
                return double(pixtype::halfToFloat(v));
            }
            return isSigned ? std::max(double(int16_t(v)) / 32767.0, -1.0) : double(v) / 65535.0;
        }
        float v;
        std::memcpy(&v, p, 4);
        return double(v);
    }

    void write(uint8_t* p, double value) const {
        if (bytes == 4) {
            const float v = float(value);
            std::memcpy(p, &v, 4);
            return;
        }
        if (bytes == 2 && isFloat) {
            const uint16_t v = pixtype::floatToHalf(float(value));
            std::memcpy(p, &v, 2);
            return;
        }
        const double max = bytes == 1 ? (isSigned ? 127.0 : 255.0) : (isSigned ? 32767.0 : 65535.0);
        const double code = std::round(std::clamp(value, isSigned ? -1.0 : 0.0, 1.0) * max);
        if (bytes == 1) {
            *p = isSigned ? uint8_t(int8_t(code)) : uint8_t(code);
        } else {
            const uint16_t v = isSigned ? uint16_t(int16_t(code)) : uint16_t(code);
            std::memcpy(p, &v, 2);
        }
    }
};

// Associated alpha is colour already multiplied by alpha; the viewer shows
// straight colour, so every colour element is divided by the texel's alpha,
// the last element, where that alpha is not 0 (a texel of alpha 0 keeps
// what it stores). Formats of one element, or of elements other than 8- or
// 16-bit codes and half or single floats, are left as they are.
void unassociateAlpha(hostimg::UniqueTexture& texture) {
    const hostimg::TextureParams& p = texture.storage()->params;
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(p.format);
    if (info.componentCount < 2 || info.isPacked || info.blockByteSize % info.componentCount != 0) {
        return;
    }
    const ElementCodec codec{info.blockByteSize / info.componentCount, info.isFloat, info.isSigned};
    if (codec.bytes != 1 && codec.bytes != 2 && !(codec.bytes == 4 && info.isFloat)) {
        return;
    }
    const std::span<uint8_t> surface = texture.surfaceData<uint8_t>(0, 0, 0);
    const uint64_t texels = uint64_t(p.width) * p.height;
    for (uint64_t t = 0; t < texels; ++t) {
        uint8_t* texel = surface.data() + t * info.blockByteSize;
        const double alpha = codec.read(texel + (info.componentCount - 1) * codec.bytes);
        if (alpha == 0.0 || std::isnan(alpha)) {
            continue;
        }
        for (uint32_t e = 0; e + 1 < info.componentCount; ++e) {
            codec.write(texel + e * codec.bytes, codec.read(texel + e * codec.bytes) / alpha);
        }
    }
}

// Copies `count` samples of `element` bytes each, lying one after another in
// `plane`, into every `texelBytes`-th place of `out` from `out` on: one
// separate sample plane put between the other samples of its pixels.
void interleavePlane(const uint8_t* plane, size_t count, size_t element, uint8_t* out, size_t texelBytes) {
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(out + i * texelBytes, plane + i * element, element);
    }
}

// Reads an untiled image into the texture's surface; the failure message or null.
const char* readWhole(TIFF* tif, hostimg::UniqueTexture& texture, bool direct, const Tags& t) {
    const hostimg::TextureParams& p = texture.storage()->params;
    const std::span<uint8_t> surface = texture.surfaceData<uint8_t>(0, 0, 0);
    if (!direct) {
        // Stopping at the first error: a damaged strip is reported, not
        // shown as success; the rows read so far stay in the texture.
        return TIFFReadRGBAImageOriented(tif, p.width, p.height, reinterpret_cast<uint32_t*>(surface.data()),
                                         ORIENTATION_TOPLEFT, 1) < 1
                   ? "Failed to read image"
                   : nullptr;
    }
    const size_t texelBytes = pixtype::pixelFormatInfo(p.format).blockByteSize;
    const size_t rowBytes = size_t(p.width) * texelBytes;
    if (t.planar == PLANARCONFIG_SEPARATE) {
        // All rows of one sample plane, then the next: the order strips
        // of separate planes can be decoded in.
        const size_t element = texelBytes / t.samplesPerPixel;
        std::vector<uint8_t> row(size_t(p.width) * element);
        if (uint64_t(TIFFScanlineSize64(tif)) != row.size()) {
            return "Failed to read image";
        }
        for (uint16_t plane = 0; plane < t.samplesPerPixel; ++plane) {
            for (uint32_t y = 0; y < p.height; ++y) {
                if (TIFFReadScanline(tif, row.data(), y, plane) < 1) {
                    return "Failed to read image";
                }
                interleavePlane(row.data(), p.width, element, surface.data() + y * rowBytes + plane * element,
                                texelBytes);
            }
        }
        return nullptr;
    }
    if (uint64_t(TIFFScanlineSize64(tif)) != rowBytes) {
        return "Failed to read image";
    }
    for (uint32_t y = 0; y < p.height; ++y) {
        if (TIFFReadScanline(tif, surface.data() + y * rowBytes, y, 0) < 1) {
            return "Failed to read image";
        }
    }
    return nullptr;
}

// Reads a tiled image tile by tile through a scratch texture of one tile.
const char* readTiles(TIFF* tif, hostimg::UniqueTexture& texture, bool direct, const Tags& t) {
    const hostimg::TextureParams& p = texture.storage()->params;
    hostimg::UniqueTexture scratch(paramsOf(p.format, t.tileWidth, t.tileHeight));
    const std::span<uint8_t> tile = scratch.surfaceData<uint8_t>(0, 0, 0);
    const size_t texelBytes = pixtype::pixelFormatInfo(p.format).blockByteSize;
    const uint64_t tileTexels = uint64_t(t.tileWidth) * t.tileHeight;
    const bool separate = direct && t.planar == PLANARCONFIG_SEPARATE;
    const size_t element = texelBytes / t.samplesPerPixel;
    // A tile of one separate sample plane.
    std::vector<uint8_t> planeTile;
    if (separate) {
        planeTile.resize(size_t(tileTexels) * element);
    }
    const uint64_t storedTileBytes = separate ? planeTile.size() : tileTexels * texelBytes;
    if (scratch.empty() || (direct && uint64_t(TIFFTileSize64(tif)) != storedTileBytes)) {
        return "Failed to read tiled image.";
    }
    const hostimg::SurfaceSpan destination(texture.storage(), 0, 0, 0);
    const hostimg::SurfaceView source(scratch.storage(), 0, 0, 0);
    // The RGBA interface turns each tile within its part inside the image;
    // the part then belongs at the turned place. Direct tiles are turned
    // with the whole image afterwards.
    const Turn turn = direct ? Turn{} : turnOf(t.orientation);
    for (uint32_t y = 0; y < p.height; y += std::min(t.tileHeight, p.height - y)) {
        for (uint32_t x = 0; x < p.width; x += std::min(t.tileWidth, p.width - x)) {
            const uint32_t width = std::min(t.tileWidth, p.width - x);
            const uint32_t height = std::min(t.tileHeight, p.height - y);
            if (separate) {
                for (uint16_t plane = 0; plane < t.samplesPerPixel; ++plane) {
                    if (TIFFReadTile(tif, planeTile.data(), x, y, 0, plane) < 1) {
                        return "Failed to read tiled image.";
                    }
                    interleavePlane(planeTile.data(), size_t(tileTexels), element, tile.data() + plane * element,
                                    texelBytes);
                }
            } else if (direct) {
                if (TIFFReadTile(tif, tile.data(), x, y, 0, 0) < 1) {
                    return "Failed to read tiled image.";
                }
            } else {
                // The RGBA interface delivers a tile bottom row first.
                if (TIFFReadRGBATileExt(tif, x, y, reinterpret_cast<uint32_t*>(tile.data()), 1) < 1) {
                    return "Failed to read tiled image.";
                }
                hostimg::flipVertically(p.format, tile, tile, {t.tileWidth, t.tileHeight, 1});
            }
            const hostimg::Offset3D to{turn.mirror ? p.width - x - width : x,
                                       turn.flip ? p.height - y - height : y, 0};
            hostimg::copySurfaceRegion(p.format, source, {}, destination, to, {width, height, 1});
        }
    }
    return nullptr;
}

// The most bytes one stored byte can decode to under a compression, or 0 when
// it has no bound known here. Deflate turns 2 bits into 258 bytes at best,
// LZW one code of 9 to 12 bits into at most 4096 bytes, PackBits 2 bytes into
// 128.
uint64_t greatestExpansion(uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return 1032;
    case COMPRESSION_LZW:
        return 4096 * 8 / 9 + 1;
    default:
        return 0;
    }
}

// Why the strips or tiles cannot give the image its header promises within a
// file of `fileSize` bytes; empty when they can. The compression must be one
// the library decodes, and each strip or tile must lie inside the
// file, and hold at least the bytes its rows need divided by the greatest
// expansion of the compression. Asked before the texture is allocated, so
// that a small damaged file never costs the memory of the image it claims.
std::string stripProblem(TIFF* tif, const Tags& t, uint64_t fileSize) {
    // A compression the library cannot decode fails at the first read; asked
    // here, it fails before the image is allocated.
    if (!TIFFIsCODECConfigured(t.compression)) {
        return fmt::format("The image's compression (scheme {}) is one the TIFF library does not decode.",
                           t.compression);
    }
    const uint32_t count = t.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    const uint32_t planes = t.planar == PLANARCONFIG_SEPARATE ? std::max<uint32_t>(t.samplesPerPixel, 1) : 1;
    const uint32_t stripsPerPlane = std::max<uint32_t>(count / planes, 1);
    const uint64_t expansion = greatestExpansion(t.compression);
    const char* kind = t.tiled ? "Tile" : "Strip";
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(tif, i);
        const uint64_t bytes = TIFFGetStrileByteCount(tif, i);
        if (bytes == 0 || offset > fileSize || bytes > fileSize - offset) {
            return fmt::format("{} {} of the image lies outside the file: {} bytes at offset {} of a file of {} bytes.",
                               kind, i, bytes, offset, fileSize);
        }
        if (expansion == 0) {
            continue;
        }
        uint64_t decoded = 0;
        if (t.tiled) {
            decoded = uint64_t(TIFFTileSize64(tif));
        } else {
            const uint64_t firstRow = uint64_t(i % stripsPerPlane) * t.rowsPerStrip;
            const uint64_t rows = firstRow >= t.height ? 0 : std::min<uint64_t>(t.rowsPerStrip, t.height - firstRow);
            decoded = uint64_t(TIFFVStripSize64(tif, uint32_t(rows)));
        }
        if (bytes < decoded / expansion) {
            return fmt::format("{} {} of the image holds {} bytes, too few for the {} bytes it must give.", kind, i,
                               bytes, decoded);
        }
    }
    return {};
}

} // namespace

bool TiffLoader::canLoad(std::istream& stream) {
    uint8_t header[8];
    if (!image_internal::readBytes(stream, header)) {
        return false;
    }
    return (header[0] == 'I' && header[1] == 'I' && header[2] == 42 && header[3] == 0) ||
           (header[0] == 'M' && header[1] == 'M' && header[2] == 0 && header[3] == 42);
}

void TiffLoader::load(std::istream& stream, uint32_t /*flags: the format follows the file*/) {
    stream.clear();
    stream.seekg(0);
    const uint64_t fileSize = image_internal::remainingBytes(stream);
    installErrorHandler();
    const std::unique_ptr<TIFF, TiffCloser> tif(TIFFStreamOpen(wideToUtf8(path).c_str(), &stream));
    if (!tif) {
        fail(Error::FailedToOpenFile, "Could not open tiff file.");
        return;
    }
    const Tags tags = readTags(tif.get());
    // The tile loop steps by the tile size and the scratch texture holds one tile.
    if (tags.tiled && (tags.tileWidth == 0 || tags.tileHeight == 0)) {
        fail(Error::UnknownError, "Invalid tile size.");
        return;
    }
    if (tags.tiled && (tags.tileWidth > kMaxImageExtent || tags.tileHeight > kMaxImageExtent)) {
        fail(Error::DimensionsExceedLimits,
             fmt::format("Tile size of {} x {} pixels is greater than the max supported size of {} pixels.",
                         tags.tileWidth, tags.tileHeight, kMaxImageExtent));
        return;
    }
    const Format direct = directFormat(tags);
    const Format spread = spreadGrayFormat(tags, direct);
    const Format shown = spread != Format::UNDEFINED   ? spread
                         : direct != Format::UNDEFINED ? direct
                                                       : Format::R8G8B8A8_UNORM;
    const hostimg::TextureParams params = paramsOf(shown, tags.width, tags.height);
    if (!withinLimits(params)) {
        return;
    }
    lastTiffError.clear();
    if (fileSize != 0) {
        if (std::string problem = stripProblem(tif.get(), tags, fileSize); !problem.empty()) {
            // The library's own complaint, if any, follows ours.
            if (!lastTiffError.empty()) {
                problem += " " + lastTiffError;
            }
            const Error error = problem.find("outside") != std::string::npos ? Error::NotEnoughData : Error::InvalidData;
            fail(error, std::move(problem));
            return;
        }
    }
    hostimg::UniqueTexture& texture = addTexture(hostimg::UniqueTexture(params)).texture;
    if (texture.empty()) {
        fail(Error::UnknownError, "Could not create the texture.");
        return;
    }
    // Float gray is read as the file stores it, then spread over the colour channels.
    hostimg::UniqueTexture gray;
    if (spread != Format::UNDEFINED) {
        gray = hostimg::UniqueTexture(paramsOf(direct, tags.width, tags.height));
        if (gray.empty()) {
            fail(Error::UnknownError, "Could not create the texture.");
            return;
        }
    }
    hostimg::UniqueTexture& read = spread != Format::UNDEFINED ? gray : texture;
    const bool isDirect = direct != Format::UNDEFINED;
    const bool associatedAlpha = hasAssociatedAlpha(tif.get());
    if (!isDirect) {
        keepUnassociatedAlpha(tif.get());
    }
    lastTiffError.clear();
    const char* failure = tags.tiled ? readTiles(tif.get(), read, isDirect, tags)
                                     : readWhole(tif.get(), read, isDirect, tags);
    if (failure) {
        // Stopped at the first failed read: nothing more is done to the
        // texels. The library's own words say why ("Sorry, can not handle
        // image").
        std::string message = failure;
        if (!lastTiffError.empty()) {
            if (message.ends_with('.')) {
                message.pop_back();
            }
            message += ": " + lastTiffError;
        }
        fail(Error::UnknownError, std::move(message));
        return;
    }
    if (isDirect) {
        applyOrientation(read, tags.orientation);
    }
    if (spread != Format::UNDEFINED) {
        spreadGray(gray, texture);
    }
    // Alpha is the shown texture's last channel, also for gray whose alpha
    // was its second sample.
    if (associatedAlpha && pixtype::pixelFormatInfo(texture.storage()->params.format).componentCount == 4) {
        unassociateAlpha(texture);
    }
}
