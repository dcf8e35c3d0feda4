#include "vandril/image/TiffLoader.h"

#include "vandril/core/Logger.h"
#include "vandril/core/PrintableText.h"
#include "vandril/core/Text.h"
#include "vandril/image/ImageLimits.h"
#include "vandril/image/KtxOrientation.h"
#include "vandril/image/internal/StreamBytes.h"
#include "vandril/image/internal/TiffClient.h"
#include "vandril/image/internal/TiffDirectoryCheck.h"

#include "hostimg/CopySurfaceRegion.h"
#include "pixtype/HalfFloat.h"

#include <fmt/format.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <istream>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Error = ImageLoader::Error;
using Format = pixtype::Format;
using image_internal::TiffHandle;
using image_internal::TiffSource;

// A file of at most this size is read into memory once and handed to the
// library as a mapped file; larger ones are read through the stream.
constexpr uint64_t kKeptFileBytes = uint64_t(512) << 20;

// What the library may allocate at once while it reads the directory: the
// directory's arrays hold at most a few times the bytes the file stores, and
// no tag of a valid file needs more than the file itself.
uint64_t directoryAllocationCap(uint64_t fileSize) {
    return std::max<uint64_t>(uint64_t(64) << 20, 4 * fileSize);
}

// The library's last error on this thread: a failed read names it.
thread_local std::string lastTiffError;
// The file the load on this thread reads: the library names it in some
// messages only (as their module), so the log line adds it to the others.
thread_local std::string tiffFileName;

// libtiff hands a printf-style format and its arguments; the formatted text is
// passed to the logger as an argument, never as its format string.
void logTiffError(const char* module, const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, args);
    lastTiffError = printableText(text);
    if (consoleLogger) {
        const std::string_view from = module ? module : "";
        std::string line = fmt::format("{} {}", from, text);
        if (!tiffFileName.empty() && from != tiffFileName) {
            line += fmt::format(" ({})", tiffFileName);
        }
        consoleLogger->error("{}", printableText(line));
    }
}

// What the library warned of while one handle read. Two kinds of warning
// concern the coded data. Data that ran out before the rows it had to give
// ("Premature EOF at line 12 of strip 0", libjpeg's "premature end of data
// segment": the CCITT and JPEG decoders then fill the rest and report
// success; "Only decoded 96 bytes, whereas 2048 requested": the JBIG decoder
// leaves the rest as it was). And a row of the wrong length ("Premature EOL
// at line 7 of strip 0 (got 1000, expected 1728)", "Line length mismatch"):
// the CCITT decoders fill the short row with white, or cut the long one, and
// decode on. Within the data that is a row as the file codes it, which a
// fax page in strips shows (readFaxRows); but a decoder that runs out of
// data within a strip or tile decoded whole gives such rows too, so there
// both kinds are an early end.
struct ReadWarnings {
    // Either kind was given.
    bool dataEndedEarly = false;
    // The data itself ran out.
    bool dataRanOut = false;
    // The library's words for the first of either kind, and of the first
    // that says the data ran out, for the failure messages.
    std::string endedEarlyText, ranOutText;
    // How many warnings of either kind were given.
    uint64_t badRowCount = 0;
    // The directory holds more samples than its colour ones and declares
    // no ExtraSamples; the library then declares the rest unspecified.
    bool extraSamplesUndeclared = false;
};

// The warnings of one handle: logged with the file's name, and noted.
int onTiffWarning(TIFF*, void* data, const char* module, const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, args);
    const std::string_view said = text;
    ReadWarnings& noted = *static_cast<ReadWarnings*>(data);
    const bool ranOut = said.find("Premature EOF") != std::string_view::npos ||
                        said.find("Premature end") != std::string_view::npos ||
                        said.find("premature end") != std::string_view::npos ||
                        said.find("Only decoded") != std::string_view::npos;
    const bool badRow = said.find("Premature EOL") != std::string_view::npos ||
                        said.find("Line length mismatch") != std::string_view::npos;
    if ((ranOut || badRow) && !noted.dataEndedEarly) {
        noted.dataEndedEarly = true;
        noted.endedEarlyText = printableText(text);
    }
    if (ranOut && !noted.dataRanOut) {
        noted.dataRanOut = true;
        noted.ranOutText = printableText(text);
    }
    if (ranOut || badRow) {
        ++noted.badRowCount;
    }
    if (said.find("Defining non-color channels as ExtraSamples") != std::string_view::npos) {
        noted.extraSamplesUndeclared = true;
    }
    if (consoleLogger) {
        consoleLogger->warn("{}", printableText(fmt::format("{} {} ({})", module ? module : "", text, tiffFileName)));
    }
    return 1;
}

// libtiff keeps one error handler for the whole process. It is installed by
// the first load only, so that loads running on several workers never write
// the library's handler while another load may call it.
void installErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] { TIFFSetErrorHandler(logTiffError); });
}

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
    uint16_t extraSamples = 0;
    // Of YCbCr images: the chroma samples' horizontal and vertical
    // subsampling (2 and 2 when the file does not say, TIFF 6.0 section 21).
    uint16_t chromaSubsampling[2] = {1, 1};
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
    // The library keeps only the values 1 to 8 (TIFF 6.0 section 8) and
    // gives the default, top-left, for any other.
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &t.orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &t.rowsPerStrip);
    if (t.photometric == PHOTOMETRIC_YCBCR) {
        TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &t.chromaSubsampling[0], &t.chromaSubsampling[1]);
    }
    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds) == 1 && extraKinds != nullptr &&
        extraCount >= 1) {
        t.firstExtraSample = extraKinds[0];
        t.extraSamples = extraCount;
    }
    return t;
}

bool isSignedInteger(const Tags& t) {
    return t.sampleFormat == SAMPLEFORMAT_INT && (t.bitsPerSample == 8 || t.bitsPerSample == 16);
}

bool isFloat(const Tags& t) {
    return (t.bitsPerSample == 16 || t.bitsPerSample == 32) && t.sampleFormat == SAMPLEFORMAT_IEEEFP;
}

// Whether the first extra sample is alpha: only one the file declares as
// alpha, associated or not, as the RGBA interface takes it for gray.
bool grayHasAlpha(const Tags& t) {
    return t.samplesPerPixel >= 2 &&
           (t.firstExtraSample == EXTRASAMPLE_ASSOCALPHA || t.firstExtraSample == EXTRASAMPLE_UNASSALPHA);
}

// 16-bit unsigned gray whose first extra sample is alpha, in one plane or
// separate ones: read directly and shown in 16 bits with its alpha, since
// libtiff 4.5's RGBA interface narrows such gray to 8 bits and drops the
// alpha (put16bitbwtile) where it keeps the alpha of 8-bit gray.
bool isGray16WithAlpha(const Tags& t) {
    return t.bitsPerSample == 16 && t.sampleFormat == SAMPLEFORMAT_UINT && grayHasAlpha(t) &&
           (t.photometric == PHOTOMETRIC_MINISBLACK || t.photometric == PHOTOMETRIC_MINISWHITE);
}

// The format of an image read directly, or 0 for the RGBA interface. Float
// and signed samples in separate planes are read directly and put together
// here; the other separate planes go through the RGBA interface, which
// assembles them.
Format directFormat(const Tags& t) {
    if (t.samplesPerPixel < 1 || t.samplesPerPixel > 4) {
        return Format::UNDEFINED;
    }
    if (t.planar != PLANARCONFIG_CONTIG &&
        !((isFloat(t) || isSignedInteger(t) || isGray16WithAlpha(t)) && t.planar == PLANARCONFIG_SEPARATE)) {
        return Format::UNDEFINED;
    }
    // libtiff's RGBA interface reads no float samples (libtiff 4.5), so
    // 16- and 32-bit float gray and RGB images are always read directly; the
    // library decodes their compression and predictor while reading rows or
    // tiles.
    if (isFloat(t) && (t.photometric == PHOTOMETRIC_MINISBLACK || t.photometric == PHOTOMETRIC_RGB)) {
        constexpr Format kFloats[2][4] = {
            {Format::R16_SFLOAT, Format::R16G16_SFLOAT, Format::R16G16B16_SFLOAT, Format::R16G16B16A16_SFLOAT},
            {Format::R32_SFLOAT, Format::R32G32_SFLOAT, Format::R32G32B32_SFLOAT, Format::R32G32B32A32_SFLOAT}};
        return kFloats[t.bitsPerSample == 32][t.samplesPerPixel - 1];
    }
    // The RGBA interface takes every integer sample as unsigned: signed gray
    // and RGB samples are read directly whatever their compression, each
    // channel as the file stores it.
    const bool signedGrayOrRgb =
        isSignedInteger(t) && (t.photometric == PHOTOMETRIC_MINISBLACK || t.photometric == PHOTOMETRIC_RGB);
    if (!signedGrayOrRgb && !isGray16WithAlpha(t) &&
        (t.compression != COMPRESSION_NONE || t.photometric != PHOTOMETRIC_RGB ||
         (t.bitsPerSample != 8 && t.bitsPerSample != 16))) {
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

// Why an image that is not read directly is not read at all, in plain words;
// empty when the RGBA interface of libtiff 4.5 reads it. These are the
// images that interface refuses by their sample size or photometric
// interpretation ("Sorry, can not handle images with 12-bit samples").
std::string notReadReason(const Tags& t) {
    const uint16_t bits = t.bitsPerSample;
    if (bits == 32 && t.sampleFormat != SAMPLEFORMAT_IEEEFP) {
        return "TIFF samples of 32-bit integers are not read.";
    }
    if (bits == 64 && t.sampleFormat == SAMPLEFORMAT_IEEEFP) {
        return "TIFF samples of 64-bit floats are not read.";
    }
    if (t.sampleFormat == SAMPLEFORMAT_IEEEFP) {
        return fmt::format("TIFF float samples of {} bits are not read in this kind of image.", bits);
    }
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) {
        return fmt::format("TIFF samples of {} bits are not read.", bits);
    }
    if (t.photometric == PHOTOMETRIC_RGB && bits < 8) {
        return fmt::format("TIFF RGB images of {}-bit samples are not read.", bits);
    }
    if (t.photometric == PHOTOMETRIC_PALETTE && bits == 16) {
        return "TIFF palette images of 16-bit indices are not read.";
    }
    if (t.photometric == PHOTOMETRIC_SEPARATED && bits != 8) {
        return fmt::format("TIFF CMYK images of {}-bit samples are not read.", bits);
    }
    if (t.photometric == PHOTOMETRIC_SEPARATED && t.planar == PLANARCONFIG_SEPARATE && t.samplesPerPixel != 4) {
        return "TIFF CMYK images with extra samples in separate planes are not read.";
    }
    // The interface puts separate YCbCr planes together only when every
    // plane has the image's extent; subsampled chroma planes are smaller,
    // which the strip bounds would otherwise take for missing data.
    if (t.photometric == PHOTOMETRIC_YCBCR && t.planar == PLANARCONFIG_SEPARATE &&
        (t.chromaSubsampling[0] != 1 || t.chromaSubsampling[1] != 1)) {
        return fmt::format("TIFF YCbCr images with chroma subsampled {}x{} in separate planes are not read.",
                           t.chromaSubsampling[0], t.chromaSubsampling[1]);
    }
    // The interface converts CIELab of three 8-bit samples only.
    if (t.photometric == PHOTOMETRIC_CIELAB && (t.samplesPerPixel != 3 || bits != 8)) {
        return t.samplesPerPixel > 3
                   ? fmt::format("TIFF CIELab images with extra samples (alpha) are not read; this one has {} "
                                 "samples a pixel.",
                                 t.samplesPerPixel)
                   : fmt::format("TIFF CIELab images are read with three 8-bit samples only; this one has {} "
                                 "of {} bits.",
                                 t.samplesPerPixel, bits);
    }
    return {};
}

// CMYK with unassociated alpha after its four inks: the RGBA interface of
// libtiff 4.5 (putRGBcontig8bitCMYKtile and its kin) writes every alpha
// opaque, so the reader takes the alpha sample itself.
bool isCmykWithAlpha(const Tags& t) {
    return t.photometric == PHOTOMETRIC_SEPARATED && t.bitsPerSample == 8 && t.samplesPerPixel >= 5 &&
           t.planar == PLANARCONFIG_CONTIG &&
           t.extraSamples >= 1 && t.samplesPerPixel - t.extraSamples == 4 &&
           t.firstExtraSample == EXTRASAMPLE_UNASSALPHA;
}

// The format a float gray image (with alpha) or a 16-bit gray image with
// alpha is shown in: its gray spread over red, green and blue, as the RGBA
// interface does for the other gray images, and alpha only when the file
// declares it; 0 for every other image.
Format spreadGrayFormat(const Tags& t, Format direct) {
    if (isGray16WithAlpha(t) && direct != Format::UNDEFINED) {
        return Format::R16G16B16A16_UNORM;
    }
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
// texels have three (four) samples of the same size; both have the same
// extent. `whiteIsZero` turns 16-bit unsigned gray over (65535 - gray), as the
// RGBA interface shows gray whose zero is white.
void spreadGray(const hostimg::UniqueTexture& gray, hostimg::UniqueTexture& rgb, bool whiteIsZero) {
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
            if (whiteIsZero && element == 2 && !outInfo.isFloat) {
                uint16_t v;
                std::memcpy(&v, to + channel * element, 2);
                v = uint16_t(65535 - v);
                std::memcpy(to + channel * element, &v, 2);
            }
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

// Orientation (TIFF 6.0 section 8) names where the stored first row and
// first column lie in the picture. 5 to 8 store the picture transposed: the
// rows of the file are its columns, so it is as wide as the file is tall.
bool transposes(uint16_t orientation) {
    return orientation >= ORIENTATION_LEFTTOP && orientation <= ORIENTATION_LEFTBOT;
}

// Turns a texture that holds the rows in stored order upright in place, for
// the orientations 1 to 4: the first column right (2, 3) mirrors each row,
// the first row at the bottom (3, 4) reverses the rows.
void turnInPlace(hostimg::UniqueTexture& texture, uint16_t orientation) {
    KtxOrientation turn;
    turn.mirrorColumns = orientation == ORIENTATION_TOPRIGHT || orientation == ORIENTATION_BOTRIGHT;
    turn.flipRows = orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT;
    if (!turn.upright()) {
        turnUpright(texture, turn);
    }
}

// Copies `stored` (the rows in stored order, W x H) into `shown` (H x W)
// upright for one of the transposed orientations 5 to 8. Shown texel (x, y)
// comes from stored row x (5, 8: the first row at the left) or H - 1 - x (6,
// 7: at the right), and stored column y (5, 6: the first column at the top)
// or W - 1 - y (7, 8: at the bottom).
void transposeInto(const hostimg::UniqueTexture& stored, hostimg::UniqueTexture& shown, uint16_t orientation) {
    const hostimg::TextureParams& from = stored.storage()->params;
    const size_t texelBytes = pixtype::pixelFormatInfo(from.format).blockByteSize;
    const auto in = stored.surfaceData<uint8_t>(0, 0, 0);
    const auto out = shown.surfaceData<uint8_t>(0, 0, 0);
    const uint32_t width = from.width, height = from.height;
    if (in.size() < size_t(width) * height * texelBytes || out.size() < size_t(width) * height * texelBytes) {
        return;
    }
    const bool rowFromRight = orientation == ORIENTATION_RIGHTTOP || orientation == ORIENTATION_RIGHTBOT;
    const bool columnFromBottom = orientation == ORIENTATION_RIGHTBOT || orientation == ORIENTATION_LEFTBOT;
    for (uint32_t y = 0; y < width; ++y) {
        const uint32_t column = columnFromBottom ? width - 1 - y : y;
        uint8_t* to = out.data() + size_t(y) * height * texelBytes;
        for (uint32_t x = 0; x < height; ++x) {
            const uint32_t row = rowFromRight ? height - 1 - x : x;
            std::memcpy(to + size_t(x) * texelBytes, in.data() + (size_t(row) * width + column) * texelBytes,
                        texelBytes);
        }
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

// Sets the last element of every texel of a four-element texture to its
// largest value: opaque alpha, in every format unassociateAlpha handles.
void makeOpaque(hostimg::UniqueTexture& texture) {
    const hostimg::TextureParams& p = texture.storage()->params;
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(p.format);
    if (info.componentCount != 4 || info.isPacked || info.blockByteSize % 4 != 0) {
        return;
    }
    const ElementCodec codec{info.blockByteSize / 4, info.isFloat, info.isSigned};
    const std::span<uint8_t> surface = texture.surfaceData<uint8_t>(0, 0, 0);
    const uint64_t texels = std::min<uint64_t>(uint64_t(p.width) * p.height, surface.size() / info.blockByteSize);
    for (uint64_t t = 0; t < texels; ++t) {
        codec.write(surface.data() + t * info.blockByteSize + 3 * codec.bytes, 1.0);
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

// Reads an untiled image directly, row by row, into the texture's surface;
// the failure message or null. Stops at the first row the library cannot
// give.
const char* readRows(TIFF* tif, hostimg::UniqueTexture& texture, const Tags& t) {
    const hostimg::TextureParams& p = texture.storage()->params;
    const std::span<uint8_t> surface = texture.surfaceData<uint8_t>(0, 0, 0);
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

// Reads a tiled image directly, tile by tile, through a scratch texture of one tile.
const char* readTiles(TIFF* tif, hostimg::UniqueTexture& texture, const Tags& t) {
    const hostimg::TextureParams& p = texture.storage()->params;
    hostimg::UniqueTexture scratch(paramsOf(p.format, t.tileWidth, t.tileHeight));
    const std::span<uint8_t> tile = scratch.surfaceData<uint8_t>(0, 0, 0);
    const size_t texelBytes = pixtype::pixelFormatInfo(p.format).blockByteSize;
    const uint64_t tileTexels = uint64_t(t.tileWidth) * t.tileHeight;
    const bool separate = t.planar == PLANARCONFIG_SEPARATE;
    const size_t element = texelBytes / t.samplesPerPixel;
    // A tile of one separate sample plane.
    std::vector<uint8_t> planeTile;
    if (separate) {
        planeTile.resize(size_t(tileTexels) * element);
    }
    const uint64_t storedTileBytes = separate ? planeTile.size() : tileTexels * texelBytes;
    if (scratch.empty() || uint64_t(TIFFTileSize64(tif)) != storedTileBytes) {
        return "Failed to read tiled image.";
    }
    const hostimg::SurfaceSpan destination(texture.storage(), 0, 0, 0);
    const hostimg::SurfaceView source(scratch.storage(), 0, 0, 0);
    for (uint32_t y = 0; y < p.height; y += std::min(t.tileHeight, p.height - y)) {
        for (uint32_t x = 0; x < p.width; x += std::min(t.tileWidth, p.width - x)) {
            if (separate) {
                for (uint16_t plane = 0; plane < t.samplesPerPixel; ++plane) {
                    if (TIFFReadTile(tif, planeTile.data(), x, y, 0, plane) < 1) {
                        return "Failed to read tiled image.";
                    }
                    interleavePlane(planeTile.data(), size_t(tileTexels), element, tile.data() + plane * element,
                                    texelBytes);
                }
            } else if (TIFFReadTile(tif, tile.data(), x, y, 0, 0) < 1) {
                return "Failed to read tiled image.";
            }
            const hostimg::Extent3D extent{std::min(t.tileWidth, p.width - x), std::min(t.tileHeight, p.height - y), 1};
            hostimg::copySurfaceRegion(p.format, source, {}, destination, {x, y, 0}, extent);
        }
    }
    return nullptr;
}

// One use of libtiff's RGBA interface; begin and end pair up.
class RgbaImage {
public:
    RgbaImage() = default;
    RgbaImage(const RgbaImage&) = delete;
    RgbaImage& operator=(const RgbaImage&) = delete;
    ~RgbaImage() { end(); }

    // Frees what begin set up; due before the handle it was begun on closes.
    void end() {
        if (begun_) {
            TIFFRGBAImageEnd(&image_);
            begun_ = false;
        }
    }

    // Gets the interface ready for the open image; the library's reason when
    // it cannot read it. The handle must not read after this object is gone.
    std::string begin(TIFF* tif, const Tags& t) {
        char reason[1024] = {};
        if (TIFFRGBAImageOK(tif, reason) != 1 || TIFFRGBAImageBegin(&image_, tif, 1, reason) != 1) {
            return printableText(reason[0] != '\0' ? reason : "Sorry, can not handle image");
        }
        begun_ = true;
        lendTileBuffer(tif, t);
        return {};
    }

    // Reads the whole image, strips or tiles, into the texture's surface
    // (W x H texels of 8-bit RGBA), each row and column where the file
    // stores it: asking for the file's own orientation makes the library
    // turn nothing. Stops at the first strip or tile that fails.
    bool read(hostimg::UniqueTexture& texture, uint16_t orientation) {
        const hostimg::TextureParams& p = texture.storage()->params;
        image_.req_orientation = orientation;
        return TIFFRGBAImageGet(&image_, texture.surfaceData<uint32_t>(0, 0, 0).data(), p.width, p.height) == 1;
    }

private:
    // The interface reads the first tile of an image through a call of
    // libtiff 4.5 (_TIFFReadEncodedTileAndAllocBuffer) that refuses an
    // uncompressed tile unless the library's raw-data buffer holds exactly
    // one tile ("Invalid tile byte count for tile 0. Expected 256, got
    // 1024"). The library points that buffer into a mapped file, but copies
    // the tile into a buffer of its own rounded up to 1 KiB when it must
    // reverse the bits (FillOrder 2) or reads the file through the stream
    // (files too large to keep in memory). A buffer of exactly one tile, lent
    // to the handle, keeps the size the call asks for; a tile whose stored
    // bytes do not fit it is refused by the library ("Data buffer too small").
    void lendTileBuffer(TIFF* tif, const Tags& t) {
        if (!t.tiled || t.compression != COMPRESSION_NONE) {
            return;
        }
        const tmsize_t size = TIFFTileSize(tif);
        if (size <= 0) {
            return;
        }
        rawTile_.resize(size_t(size));
        TIFFReadBufferSetup(tif, rawTile_.data(), size);
    }

    TIFFRGBAImage image_{};
    bool begun_ = false;
    std::vector<uint8_t> rawTile_;
};

// Whether the image is 16-bit gray in tiles, which the reader reads itself:
// libtiff 4.5's RGBA interface shifts the rows of such a tile when the
// image's right edge cuts it (measured on a 40-pixel-wide image of
// 16 x 16 tiles). 16-bit gray with alpha is read as isGray16WithAlpha says.
bool isTiledGray16(const Tags& t) {
    return t.tiled && !isGray16WithAlpha(t) && t.bitsPerSample == 16 && t.sampleFormat == SAMPLEFORMAT_UINT && t.planar == PLANARCONFIG_CONTIG &&
           (t.samplesPerPixel == 1 || t.samplesPerPixel == 2) &&
           (t.photometric == PHOTOMETRIC_MINISBLACK || t.photometric == PHOTOMETRIC_MINISWHITE);
}

// 16-bit gray (with an extra sample) as the RGBA interface shows it: the
// high byte of each gray sample in red, green and blue (inverted for
// white-is-zero), opaque; both textures have the same extent.
void narrowGray16(const hostimg::UniqueTexture& gray, hostimg::UniqueTexture& rgba, bool whiteIsZero) {
    const auto in = gray.surfaceData<uint8_t>(0, 0, 0);
    const auto out = rgba.surfaceData<uint8_t>(0, 0, 0);
    const size_t inTexel = pixtype::pixelFormatInfo(gray.storage()->params.format).blockByteSize;
    const size_t texels = std::min(in.size() / inTexel, out.size() / 4);
    for (size_t i = 0; i < texels; ++i) {
        const uint8_t high = in[i * inTexel + 1];
        const uint8_t shown = whiteIsZero ? uint8_t(255 - high) : high;
        out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = shown;
        out[4 * i + 3] = 255;
    }
}

// Puts the alpha sample of a chunky CMYK image with alpha (8 bits, the
// sample after the four inks) into the alpha of `texture`, 8-bit RGBA texels
// in stored order; the failure message or null.
const char* readCmykAlpha(TIFF* tif, hostimg::UniqueTexture& texture, const Tags& t) {
    const hostimg::TextureParams& p = texture.storage()->params;
    const std::span<uint8_t> surface = texture.surfaceData<uint8_t>(0, 0, 0);
    const size_t stride = t.samplesPerPixel;
    const size_t alpha = 4;
    if (!t.tiled) {
        std::vector<uint8_t> row(size_t(std::max<tmsize_t>(TIFFScanlineSize(tif), 0)));
        if (row.size() < size_t(p.width) * stride) {
            return "Failed to read image";
        }
        for (uint32_t y = 0; y < p.height; ++y) {
            if (TIFFReadScanline(tif, row.data(), y, 0) < 1) {
                return "Failed to read image";
            }
            for (uint32_t x = 0; x < p.width; ++x) {
                surface[(size_t(y) * p.width + x) * 4 + 3] = row[x * stride + alpha];
            }
        }
        return nullptr;
    }
    std::vector<uint8_t> tile(size_t(std::max<tmsize_t>(TIFFTileSize(tif), 0)));
    if (tile.size() < size_t(t.tileWidth) * t.tileHeight * stride) {
        return "Failed to read tiled image.";
    }
    for (uint32_t y = 0; y < p.height; y += std::min(t.tileHeight, p.height - y)) {
        for (uint32_t x = 0; x < p.width; x += std::min(t.tileWidth, p.width - x)) {
            if (TIFFReadTile(tif, tile.data(), x, y, 0, 0) < 1) {
                return "Failed to read tiled image.";
            }
            for (uint32_t ty = 0; ty < std::min(t.tileHeight, p.height - y); ++ty) {
                for (uint32_t tx = 0; tx < std::min(t.tileWidth, p.width - x); ++tx) {
                    surface[(size_t(y + ty) * p.width + x + tx) * 4 + 3] =
                        tile[(size_t(ty) * t.tileWidth + tx) * stride + alpha];
                }
            }
        }
    }
    return nullptr;
}

// What a strip or tile must give: `decoded` bytes in `rows` rows of
// `columns` pixels, each row `rowBytes` bytes as the decoder counts them.
struct Chunk {
    uint64_t decoded = 0, rows = 0, columns = 0, rowBytes = 0;
};

// The fewest bytes a strip or tile can be stored in under a compression; 0
// when no bound is known here (old-style JPEG, whose strips may lean on data
// outside them, and every codec not named).
//  - none: every byte.
//  - PackBits: 2 bytes give at most 128.
//  - Deflate: 2 bits give at most 258 bytes, at most 1032 per byte.
//  - LZW: one code of 9 to 12 bits gives at most 4096 bytes.
//  - CCITT (modified Huffman, Group 3, Group 4): every row costs at least one
//    bit (a Group 4 row like the one above is one vertical-mode code).
//  - JPEG: every 8 x 8 block of a component at full resolution costs at
//    least one bit (the shortest Huffman code of its DC difference; TIFF
//    writers use Huffman coding, not the arithmetic coding of the standard).
//  - ZSTD: a block of at most 128 KiB costs at least 4 bytes (an RLE block).
//  - LZMA (xz with LZMA2): a chunk of at most 2 MiB costs at least 5 bytes
//    of chunk header and a byte of data.
//  - NeXT: a row is a literal row (a code and the row's bytes), a literal
//    span (5 bytes and the span's) or runs of at most 63 pixels a byte.
//  - ThunderScan: every byte gives at most 63 pixels of a row.
//  - PixarLog: Deflate over 2 bytes a sample.
//  - SGI LogL and LogLuv: each byte plane of a row (2 or 4 of them) is runs
//    of at most 129 bytes in 2 bytes; 24-bit LogLuv: 3 bytes a pixel.
uint64_t fewestStoredBytes(const Tags& t, const Chunk& c) {
    const auto atLeast = [](uint64_t bytes, uint64_t ratio) { return bytes / ratio; };
    const auto perRow = [&](uint64_t bytes) { return c.rows * bytes; };
    const auto runBytes = [&](uint64_t perByte) { return (c.columns + perByte - 1) / perByte; };
    switch (t.compression) {
    case COMPRESSION_NONE:
        return c.decoded;
    case COMPRESSION_PACKBITS:
        return atLeast(c.decoded, 64);
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return atLeast(c.decoded, 1032);
    case COMPRESSION_LZW:
        return atLeast(c.decoded, 4096 * 8 / 9 + 1);
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        return c.rows / 8;
    case COMPRESSION_JPEG:
        return ((c.rows + 7) / 8) * ((c.columns + 7) / 8) / 8;
    case COMPRESSION_ZSTD:
        return atLeast(c.decoded, (128 << 10) / 4);
    case COMPRESSION_LZMA:
        return atLeast(c.decoded, (2 << 20) / 6);
    case COMPRESSION_NEXT:
        return perRow(std::min<uint64_t>({c.rowBytes + 1, 5, runBytes(63)}));
    case COMPRESSION_THUNDERSCAN:
        return perRow(runBytes(63));
    case COMPRESSION_PIXARLOG:
        return atLeast(c.decoded * 8 / std::max<uint16_t>(t.bitsPerSample, 1) * 2, 1032);
    case COMPRESSION_SGILOG:
        return perRow((t.photometric == PHOTOMETRIC_LOGLUV ? 4 : 2) * 2 * runBytes(129));
    case COMPRESSION_SGILOG24:
        return perRow(3 * c.columns);
    default:
        return 0;
    }
}

// The rows NeXT data gives in full, at most `c.rows`: the decoder fills the
// rows its data does not reach with white and reports success, so a strip
// that ends early is found here. A row is a literal row (code 0 and
// `rowBytes` bytes), a literal span (code 0x40, a 2-byte offset, a 2-byte
// count and that many bytes) or runs (2-bit grey, 6-bit count) until
// `columns` pixels are given.
uint64_t nextRowsGiven(std::span<const uint8_t> data, const Chunk& c) {
    size_t at = 0;
    uint64_t rows = 0;
    const auto left = [&] { return uint64_t(data.size() - at); };
    while (rows < c.rows && at < data.size()) {
        const uint8_t code = data[at++];
        if (code == 0x00) {
            if (left() < c.rowBytes) {
                return rows;
            }
            at += size_t(c.rowBytes);
        } else if (code == 0x40) {
            if (left() < 4) {
                return rows;
            }
            const uint64_t span = uint64_t(data[at + 2]) << 8 | data[at + 3];
            at += 4;
            if (left() < span) {
                return rows;
            }
            at += size_t(span);
        } else {
            uint64_t pixels = code & 0x3f;
            while (pixels < c.columns) {
                if (at == data.size()) {
                    return rows;
                }
                pixels += data[at++] & 0x3f;
            }
        }
        ++rows;
    }
    return rows;
}

// The bytes that lie in at least one of the ranges [first, second).
uint64_t distinctBytes(std::vector<std::pair<uint64_t, uint64_t>>& ranges) {
    std::sort(ranges.begin(), ranges.end());
    uint64_t total = 0, reached = 0;
    for (const auto& [begin, end] : ranges) {
        const uint64_t from = std::max(begin, reached);
        if (end > from) {
            total += end - from;
            reached = end;
        }
    }
    return total;
}

// Why the image cannot be read as its strips or tiles stand: the error code
// and the words; an empty text when they can.
struct StripProblem {
    Error error = Error::InvalidData;
    std::string text;
};

// Why the strips or tiles cannot give the image its header promises within a
// file of `fileSize` bytes; empty when they can. The compression must be one
// the library decodes, and each strip or tile must lie inside the
// file and hold at least the fewest bytes its rows can be stored in; the
// bytes of the file behind them, each counted once however many strips or
// tiles point at it, must hold all of those fewest bytes together. NeXT data
// must reach its last row. Asked before the texture is allocated, so that a
// small damaged file never costs the memory or time of the image it claims.
StripProblem stripProblem(TIFF* tif, const Tags& t, uint64_t fileSize) {
    // A compression the library cannot decode fails at the first read; asked
    // here, it fails before the image is allocated.
    if (!TIFFIsCODECConfigured(t.compression)) {
        return {Error::InvalidData,
                fmt::format("The image's compression (scheme {}) is one the TIFF library does not decode.",
                            t.compression)};
    }
    const uint32_t count = t.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    const uint32_t planes = t.planar == PLANARCONFIG_SEPARATE ? std::max<uint32_t>(t.samplesPerPixel, 1) : 1;
    const uint32_t stripsPerPlane = std::max<uint32_t>(count / planes, 1);
    const char* kind = t.tiled ? "Tile" : "Strip";
    // The library's rows are as long as the image's also in tiles (the NeXT
    // decoder counts in them).
    const uint64_t scanline = uint64_t(TIFFScanlineSize64(tif));
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    ranges.reserve(count);
    std::vector<uint8_t> raw;
    uint64_t fewestTotal = 0, decodedTotal = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(tif, i);
        const uint64_t bytes = TIFFGetStrileByteCount(tif, i);
        if (bytes == 0 || offset > fileSize || bytes > fileSize - offset) {
            return {Error::NotEnoughData,
                    fmt::format("{} {} of the image lies outside the file: {} bytes at offset {} of a file of {} bytes.",
                                kind, i, bytes, offset, fileSize)};
        }
        Chunk c;
        if (t.tiled) {
            c.decoded = uint64_t(TIFFTileSize64(tif));
            c.rows = t.tileHeight;
            c.columns = t.tileWidth;
            c.rowBytes = uint64_t(TIFFTileRowSize64(tif));
        } else {
            const uint64_t firstRow = uint64_t(i % stripsPerPlane) * t.rowsPerStrip;
            c.rows = firstRow >= t.height ? 0 : std::min<uint64_t>(t.rowsPerStrip, t.height - firstRow);
            c.decoded = uint64_t(TIFFVStripSize64(tif, uint32_t(c.rows)));
            c.columns = t.width;
            c.rowBytes = scanline;
        }
        const uint64_t fewest = fewestStoredBytes(t, c);
        if (bytes < fewest) {
            return {Error::InvalidData, fmt::format("{} {} of the image holds {} bytes, too few for the {} bytes it must give.",
                                                    kind, i, bytes, c.decoded)};
        }
        if (t.compression == COMPRESSION_NEXT && scanline != 0) {
            const Chunk rows{c.decoded, c.decoded / scanline, c.columns, scanline};
            raw.resize(size_t(bytes));
            const tmsize_t got = t.tiled ? TIFFReadRawTile(tif, i, raw.data(), tmsize_t(bytes))
                                         : TIFFReadRawStrip(tif, i, raw.data(), tmsize_t(bytes));
            const uint64_t given = got < 0 ? 0 : nextRowsGiven(std::span(raw).first(size_t(got)), rows);
            if (given < rows.rows) {
                return {Error::NotEnoughData, fmt::format("{} {} of the image holds data for {} of its {} rows.", kind,
                                                          i, given, rows.rows)};
            }
        }
        // WebP data is one RIFF file a strip or tile, which says how many
        // bytes it holds: a strip or tile cut short of them is short of
        // rows too (the decoder fails there, or only once the image exists).
        if (t.compression == COMPRESSION_WEBP) {
            uint8_t header[12] = {};
            const tmsize_t got = t.tiled ? TIFFReadRawTile(tif, i, header, sizeof(header))
                                         : TIFFReadRawStrip(tif, i, header, sizeof(header));
            if (got == tmsize_t(sizeof(header)) && std::memcmp(header, "RIFF", 4) == 0) {
                const uint64_t declared =
                    8 + (uint64_t(header[4]) | uint64_t(header[5]) << 8 | uint64_t(header[6]) << 16 |
                         uint64_t(header[7]) << 24);
                if (bytes < declared) {
                    return {Error::NotEnoughData,
                            fmt::format("{} {} of the image holds {} of the {} bytes its WebP data declares.", kind,
                                        i, bytes, declared)};
                }
            }
        }
        ranges.emplace_back(offset, offset + bytes);
        fewestTotal += fewest;
        decodedTotal += c.decoded;
    }
    const uint64_t distinct = distinctBytes(ranges);
    if (distinct < fewestTotal) {
        return {Error::InvalidData,
                fmt::format("The image's {} {}s lie on {} distinct bytes of the file, too few for the {} bytes they "
                            "must give (at least {} bytes).",
                            count, t.tiled ? "tile" : "strip", distinct, decodedTotal, fewestTotal)};
    }
    return {};
}

// Compressions whose coded data has no least size a row can take that the
// strip bounds could use (a row of one colour costs a bit or less), and whose
// decoders fill the rows their data does not reach and report success: the
// CCITT ones (modified Huffman, its word-aligned variant, Group 3 in one or
// two dimensions, Group 4), JBIG (arithmetic coded) and old-style JPEG. WebP
// (lossless data of one colour costs nothing a pixel) and LERC (a block of
// one value is its header) have no least size either; their decoders fail
// on data that ends early, but only once the image is allocated.
bool walksRows(uint16_t compression) {
    switch (compression) {
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_JBIG:
    case COMPRESSION_OJPEG:
    case COMPRESSION_WEBP:
    case COMPRESSION_LERC:
        return true;
    default:
        return false;
    }
}

// An image of more texel bytes than this has its coded rows walked before
// its texture is allocated (walksRows); a smaller one is only read, a short
// read then being partial, which costs no more than the bound allows.
constexpr uint64_t kWalkedImageBytes = uint64_t(64) << 20;

// The largest strip or tile the walk decodes whole (tiles, JBIG, whose
// decoder gives no single rows, old-style JPEG, whose rows of subsampled
// data are not single rows of the image, WebP and LERC, decoded a strip or
// tile at once). A bilevel strip or tile of the largest extent takes 32 MiB;
// an old-style JPEG, WebP or LERC strip or tile above this is not walked:
// the file's size bounds old-style JPEG pixels (oldJpegFileProblem), and
// WebP and LERC data state their own sizes, which the library checks (a
// WebP strip short of its RIFF size is refused by stripProblem).
constexpr uint64_t kWalkedChunkBytes = uint64_t(64) << 20;

// Old-style JPEG data may lie outside the strips (the library then reads
// the stream at JPEGInterchangeFormat), so its strips have no least size;
// but wherever it lies it is in the file, and every 8 x 8 block of the
// first component costs at least one bit of it (the shortest Huffman code
// of its DC difference; the library decodes no arithmetic coding here).
StripProblem oldJpegFileProblem(const Tags& t, uint64_t fileSize) {
    if (t.compression != COMPRESSION_OJPEG) {
        return {};
    }
    const uint64_t blocks = ((uint64_t(t.width) + 7) / 8) * ((uint64_t(t.height) + 7) / 8);
    if (fileSize >= blocks / 8) {
        return {};
    }
    return {Error::InvalidData,
            fmt::format("The image's old-style JPEG data needs at least {} bytes for its {} x {} pixels; the file "
                        "holds {} bytes.",
                        blocks / 8, t.width, t.height, fileSize)};
}

// Walks the coded data of every strip or tile of a freshly opened handle in
// order, decoding into one row (CCITT strips) or one strip or tile (the rest),
// before the image is allocated: the data must give every row of each strip
// or tile. `warnings` are the handle's. Costs one decode of the data, in
// time proportional to its bytes and rows; stops at the first strip or tile
// whose data ends early (NotEnoughData, naming the rows it gives) or cannot
// be decoded (InvalidData, with the library's words).
StripProblem walkProblem(TIFF* tif, const Tags& t, const ReadWarnings& warnings) {
    const bool separate = t.planar == PLANARCONFIG_SEPARATE;
    const uint16_t planes = separate ? std::max<uint16_t>(t.samplesPerPixel, 1) : 1;
    const char* kind = t.tiled ? "Tile" : "Strip";
    const auto failed = [&](uint32_t chunk, std::string rowsGiven) -> StripProblem {
        if (!lastTiffError.empty()) {
            return {Error::InvalidData, fmt::format("{} {} of the image cannot be decoded: {}", kind, chunk,
                                                    lastTiffError)};
        }
        std::string text = fmt::format("{} {} of the image holds data for {}", kind, chunk, rowsGiven);
        text += warnings.dataEndedEarly ? ": " + warnings.endedEarlyText : ".";
        return {Error::NotEnoughData, std::move(text)};
    };
    lastTiffError.clear();
    const bool ccitt = t.compression == COMPRESSION_CCITTRLE || t.compression == COMPRESSION_CCITTRLEW ||
                       t.compression == COMPRESSION_CCITTFAX3 || t.compression == COMPRESSION_CCITTFAX4;
    if (!t.tiled && ccitt) {
        const tmsize_t scanline = TIFFScanlineSize(tif);
        if (scanline <= 0) {
            return {};
        }
        std::vector<uint8_t> row(static_cast<size_t>(scanline));
        const uint32_t rowsPerStrip = std::max(std::min(t.rowsPerStrip, t.height), 1u);
        for (uint16_t plane = 0; plane < planes; ++plane) {
            // The first of the rows just before this one that the decoder
            // found short: the rows a decoder gives before it meets the end
            // of its data are short first ("Premature EOL").
            uint32_t firstShort = 0;
            for (uint32_t y = 0; y < t.height; ++y) {
                const uint64_t warned = warnings.badRowCount;
                const int read = TIFFReadScanline(tif, row.data(), y, plane);
                const bool shortRow = warnings.badRowCount != warned;
                if (!shortRow) {
                    firstShort = y + 1;
                }
                if (read < 0 || warnings.dataRanOut || !lastTiffError.empty()) {
                    const uint32_t first = y / rowsPerStrip * rowsPerStrip;
                    const uint32_t rows = std::min(rowsPerStrip, t.height - first);
                    const uint32_t given = std::max(std::min(y, firstShort), first) - first;
                    return failed(TIFFComputeStrip(tif, y, plane), fmt::format("{} of its {} rows", given, rows));
                }
            }
        }
        return {};
    }
    const uint64_t chunkBytes = uint64_t(t.tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif));
    if (chunkBytes == 0) {
        return {};
    }
    if (chunkBytes > kWalkedChunkBytes) {
        return t.compression == COMPRESSION_OJPEG || t.compression == COMPRESSION_WEBP ||
                       t.compression == COMPRESSION_LERC
                   ? StripProblem{}
                   : StripProblem{Error::UnsupportedFeature,
                                  fmt::format("{}s of {} bytes are not read in this compression (scheme {}); at "
                                              "most {} bytes are.",
                                              kind, chunkBytes, t.compression, kWalkedChunkBytes)};
    }
    std::vector<uint8_t> chunk(static_cast<size_t>(chunkBytes));
    const uint32_t count = t.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    const uint32_t perPlane = std::max<uint32_t>(count / planes, 1);
    for (uint32_t i = 0; i < count; ++i) {
        const tmsize_t read = t.tiled ? TIFFReadEncodedTile(tif, i, chunk.data(), tmsize_t(chunkBytes))
                                      : TIFFReadEncodedStrip(tif, i, chunk.data(), tmsize_t(chunkBytes));
        // A decoder of a whole strip or tile may stop at the first short row
        // and report success.
        if (read < 0 || warnings.dataEndedEarly || !lastTiffError.empty()) {
            // Nor does it say which row its data ended at.
            uint64_t rows = t.tileHeight;
            if (!t.tiled) {
                const uint64_t first = uint64_t(i % perPlane) * t.rowsPerStrip;
                rows = first >= t.height ? 0 : std::min<uint64_t>(t.rowsPerStrip, t.height - first);
            }
            return failed(i, fmt::format("fewer than its {} rows", rows));
        }
    }
    return {};
}

// Decodes the first strip or tile into a buffer before the image's texture
// exists: a compressed image whose data the library cannot decode at all is
// refused then. A strip or tile of at most 16 MiB is decoded whole (the JPEG
// codec takes nothing less for YCbCr data); of a larger one, the first 64
// rows, a multiple of every YCbCr subsampling and JPEG block height. The
// handle's decoder is left inside that strip or tile: reopen it before
// reading the image. True when the library reports the data decoded.
bool firstChunkDecodes(TIFF* tif, const Tags& t) {
    constexpr uint64_t kWholeChunkBytes = uint64_t(16) << 20;
    constexpr uint32_t kRows = 64;
    const uint32_t chunkRows = t.tiled ? t.tileHeight : std::min(std::max(t.rowsPerStrip, 1u), t.height);
    const uint64_t whole = uint64_t(t.tiled ? TIFFTileSize64(tif) : TIFFVStripSize64(tif, chunkRows));
    const uint32_t rows = whole <= kWholeChunkBytes ? chunkRows : std::min(chunkRows, kRows);
    const uint64_t bytes = rows == chunkRows ? whole : uint64_t(t.tiled ? TIFFVTileSize64(tif, rows)
                                                                         : TIFFVStripSize64(tif, rows));
    if (bytes == 0 || bytes > kWholeChunkBytes) {
        return true;
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(bytes));
    const tmsize_t wanted = rows == chunkRows ? tmsize_t(-1) : tmsize_t(bytes);
    return (t.tiled ? TIFFReadEncodedTile(tif, 0, buffer.data(), wanted)
                    : TIFFReadEncodedStrip(tif, 0, buffer.data(), wanted)) > 0;
}

// A bilevel page in CCITT strips, which the reader decodes row by row
// itself: the library's fax decoders report the end of a strip's data by
// failing the whole strip (libtiff 4.5 gives -1, for Group 3 without a
// message), which would lose the rows before it.
bool isFaxStrips(const Tags& t) {
    const bool ccitt = t.compression == COMPRESSION_CCITTRLE || t.compression == COMPRESSION_CCITTRLEW ||
                       t.compression == COMPRESSION_CCITTFAX3 || t.compression == COMPRESSION_CCITTFAX4;
    return ccitt && !t.tiled && t.bitsPerSample == 1 && t.samplesPerPixel == 1 && t.planar == PLANARCONFIG_CONTIG &&
           (t.photometric == PHOTOMETRIC_MINISWHITE || t.photometric == PHOTOMETRIC_MINISBLACK);
}

// The rows of a fax page as its data gives them, packed as the file stores
// them, and how far they go.
struct FaxRows {
    std::vector<uint8_t> bits; // `rowBytes` a row, every row of the image
    size_t rowBytes = 0;
    uint32_t given = 0;        // rows decoded whole, from the first
    bool endedEarly = false;   // the data ended before the last row
    uint32_t endStrip = 0;     // the strip whose data ended
    std::string endedEarlyText; // the library's words for that end, if it warned
    std::string error;         // the library's words for data it could not decode
};

// Decodes every row of a fax page (isFaxStrips) on a fresh handle into a
// buffer of 1 bit a pixel (at most 2 MiB for an image within the walk's
// bound). A decoder that meets the end of its data fails the row or warns;
// the rows it found short just before (a premature end of line) were cut by
// that end too and are not given.
FaxRows readFaxRows(TIFF* tif, const Tags& t, const ReadWarnings& warnings) {
    FaxRows out;
    const tmsize_t scanline = TIFFScanlineSize(tif);
    if (scanline <= 0) {
        out.error = "Failed to read image";
        return out;
    }
    out.rowBytes = size_t(scanline);
    out.bits.assign(out.rowBytes * t.height, 0);
    const uint32_t rowsPerStrip = std::max(std::min(t.rowsPerStrip, t.height), 1u);
    lastTiffError.clear();
    uint32_t firstShort = 0;
    for (uint32_t y = 0; y < t.height; ++y) {
        const uint64_t warned = warnings.badRowCount;
        const int read = TIFFReadScanline(tif, out.bits.data() + size_t(y) * out.rowBytes, y, 0);
        if (warnings.badRowCount == warned) {
            firstShort = y + 1;
        }
        if (!lastTiffError.empty()) {
            out.error = lastTiffError;
            out.given = y;
            return out;
        }
        if (read < 0 || warnings.dataRanOut) {
            const uint32_t first = y / rowsPerStrip * rowsPerStrip;
            out.given = std::max(std::min(y, firstShort), first);
            out.endedEarly = true;
            out.endStrip = y / rowsPerStrip;
            out.endedEarlyText = warnings.ranOutText;
            return out;
        }
    }
    out.given = t.height;
    return out;
}

// The first `rows.given` rows of a fax page as 8-bit RGBA texels in stored
// order, as the RGBA interface shows bilevel pixels: black opaque, white
// opaque; the rows after them are left as the texture was created.
void expandFaxRows(const FaxRows& rows, const Tags& t, hostimg::UniqueTexture& texture) {
    const std::span<uint8_t> surface = texture.surfaceData<uint8_t>(0, 0, 0);
    if (surface.size() < size_t(t.width) * t.height * 4 || rows.rowBytes * 8 < t.width) {
        return;
    }
    const bool oneIsBlack = t.photometric == PHOTOMETRIC_MINISWHITE;
    for (uint32_t y = 0; y < rows.given; ++y) {
        const uint8_t* in = rows.bits.data() + size_t(y) * rows.rowBytes;
        uint8_t* out = surface.data() + size_t(y) * t.width * 4;
        for (uint32_t x = 0; x < t.width; ++x) {
            const bool one = (in[x / 8] >> (7 - x % 8)) & 1;
            const uint8_t v = one == oneIsBlack ? 0 : 255;
            out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = v;
            out[4 * x + 3] = 255;
        }
    }
}

// Whether the data that ended early gave no row of the first strip or tile:
// the fax decoders say "Premature EOF at line 0 of strip 0"; the other
// decoders do not say where their data ended, which is then taken as after
// the first row.
bool givesNoRow(const ReadWarnings& warnings) {
    return warnings.endedEarlyText.find(" at line 0 of ") != std::string::npos;
}

// The largest buffer the library allocates at once while the RGBA interface
// reads the image: a whole strip or tile of every sample plane, decoded
// (the upsampled size of YCbCr JPEG data at most twice the stored one).
uint64_t rgbaReadAllocation(TIFF* tif, const Tags& t) {
    const uint64_t chunk = uint64_t(t.tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif));
    const uint64_t planes = t.planar == PLANARCONFIG_SEPARATE ? t.samplesPerPixel : 1;
    return 2 * chunk * planes + (uint64_t(1) << 20);
}

} // namespace

bool TiffLoader::canLoad(std::istream& stream) {
    uint8_t header[8];
    if (!image_internal::readBytes(stream, header)) {
        return false;
    }
    // Version 42 is TIFF, 43 BigTIFF (64-bit offsets), which libtiff reads alike.
    const bool little = header[0] == 'I' && header[1] == 'I' && header[3] == 0 && (header[2] == 42 || header[2] == 43);
    const bool big = header[0] == 'M' && header[1] == 'M' && header[2] == 0 && (header[3] == 42 || header[3] == 43);
    return little || big;
}

std::string TiffLoader::named(std::string text) const {
    if (path.empty()) {
        return text;
    }
    return fmt::format("{}: {}", wideToUtf8(std::filesystem::path(path).filename().wstring()), text);
}

void TiffLoader::load(std::istream& stream, uint32_t /*flags: the format follows the file*/) {
    installErrorHandler();
    TiffSource source(stream, kKeptFileBytes);
    const uint64_t fileSize = source.size();
    const std::string name = wideToUtf8(path);
    tiffFileName = name;
    uint64_t cap = directoryAllocationCap(fileSize);
    ReadWarnings warnings;
    lastTiffError.clear();
    TiffHandle tif(source.open(name.c_str(), cap, onTiffWarning, &warnings));
    if (!tif) {
        image_internal::TiffDirectoryProblem why = image_internal::tiffDirectoryProblem(stream, fileSize, lastTiffError);
        if (why.text.empty()) {
            fail(Error::FailedToOpenFile, "Could not open tiff file.");
        } else {
            fail(why.fault == image_internal::TiffDirectoryFault::EmptyImage ? Error::InvalidData
                                                                             : Error::FailedToOpenFile,
                 named(std::move(why.text)));
        }
        return;
    }
    const Tags tags = readTags(tif.get());
    // An extra sample the file declares unspecified (ExtraSamples 0) holds
    // no alpha: the picture is opaque. libtiff's RGBA interface takes such a
    // fourth sample as alpha, and so does the direct read of four samples;
    // a file that declares no ExtraSamples at all keeps that reading.
    const bool extraSampleIsNotAlpha = tags.extraSamples >= 1 && tags.firstExtraSample == EXTRASAMPLE_UNSPECIFIED &&
                                       !warnings.extraSamplesUndeclared;
    // The tile loop steps by the tile size and the scratch texture holds one tile.
    if (tags.tiled && (tags.tileWidth == 0 || tags.tileHeight == 0)) {
        fail(Error::UnknownError, "Invalid tile size.");
        return;
    }
    if (tags.tiled && (tags.tileWidth > kMaxImageExtent || tags.tileHeight > kMaxImageExtent)) {
        fail(Error::DimensionsExceedLimits,
             overLimitMessage(fmt::format("Tile size of {} x {} pixels", tags.tileWidth, tags.tileHeight),
                              fmt::format("size of {} pixels", kMaxImageExtent)));
        return;
    }
    const bool gray16Tiles = isTiledGray16(tags);
    const Format direct = gray16Tiles ? (tags.samplesPerPixel == 1 ? Format::R16_UNORM : Format::R16G16_UNORM)
                                      : directFormat(tags);
    const bool isDirect = direct != Format::UNDEFINED;
    if (!isDirect) {
        if (std::string reason = notReadReason(tags); !reason.empty()) {
            fail(Error::UnsupportedFeature, named(std::move(reason)));
            return;
        }
    }
    const Format spread = spreadGrayFormat(tags, direct);
    const Format stored = isDirect ? direct : Format::R8G8B8A8_UNORM;
    const Format shown = spread != Format::UNDEFINED ? spread : gray16Tiles ? Format::R8G8B8A8_UNORM : stored;
    const bool turned = transposes(tags.orientation);
    const hostimg::TextureParams params =
        paramsOf(shown, turned ? tags.height : tags.width, turned ? tags.width : tags.height);
    if (!withinLimits(params)) {
        return;
    }
    lastTiffError.clear();
    if (fileSize != 0) {
        StripProblem problem = oldJpegFileProblem(tags, fileSize);
        if (problem.text.empty()) {
            problem = stripProblem(tif.get(), tags, fileSize);
        }
        if (!problem.text.empty()) {
            // The library's own complaint, if any, follows ours.
            if (!lastTiffError.empty()) {
                problem.text += " " + lastTiffError;
            }
            fail(problem.error, named(std::move(problem.text)));
            return;
        }
    }
    // A large image in a compression whose rows can cost next to nothing has
    // its rows walked on a fresh handle: data short of them is refused
    // before the texture exists.
    const uint64_t imageBytes =
        uint64_t(params.width) * params.height * pixtype::pixelFormatInfo(params.format).blockByteSize;
    const bool walked = fileSize != 0 && walksRows(tags.compression) && imageBytes > kWalkedImageBytes;
    if (walked) {
        // The library may allocate a whole strip or tile more while it
        // decodes one (LERC's decoded values), as it does for the read.
        ReadWarnings walkWarnings;
        TiffHandle walker(source.open(name.c_str(), std::max(cap, rgbaReadAllocation(tif.get(), tags)),
                                      onTiffWarning, &walkWarnings));
        if (!walker) {
            fail(Error::FailedToOpenFile, "Could not open tiff file.");
            return;
        }
        if (StripProblem problem = walkProblem(walker.get(), tags, walkWarnings); !problem.text.empty()) {
            fail(problem.error, named(std::move(problem.text)));
            return;
        }
    }
    // Compressed data is tried before the texture exists (walked data was
    // decoded whole: its first rows are not tried again, which the JBIG
    // decoder could not do, as it gives only whole strips); then the image
    // is read on a fresh handle, which may allocate what one strip or tile
    // of the image needs.
    const bool faxRows = !walked && isFaxStrips(tags);
    FaxRows fax;
    if (tags.compression != COMPRESSION_NONE) {
        lastTiffError.clear();
        // A decoder that meets bad codes logs it and may still give rows:
        // that is a failure too. Data that ends after the first rows of the
        // first strip or tile is read as far as it goes, the short read then
        // being partial (an image read here is within the bound on texels
        // the data does not give); data that gives no row at all is refused.
        if (faxRows) {
            fax = readFaxRows(tif.get(), tags, warnings);
            const uint32_t firstStripRows = std::max(std::min(tags.rowsPerStrip, tags.height), 1u);
            if (!fax.error.empty() && fax.given >= firstStripRows) {
                fail(Error::UnknownError, named("Failed to read image: " + fax.error));
                return;
            }
            if (!fax.error.empty() || (fax.endedEarly && fax.given == 0)) {
                std::string message = "The image's first strip or tile cannot be decoded.";
                message += !fax.error.empty() ? " " + fax.error
                           : warnings.dataRanOut
                               ? fmt::format(" Its data ends early: {}.", warnings.ranOutText)
                               : " Its data ends before the first row.";
                fail(Error::InvalidData, named(std::move(message)));
                return;
            }
        } else if (!walked && (!firstChunkDecodes(tif.get(), tags) || !lastTiffError.empty() ||
                               (warnings.dataEndedEarly && givesNoRow(warnings)))) {
            std::string message = "The image's first strip or tile cannot be decoded.";
            if (!lastTiffError.empty()) {
                message += " " + lastTiffError;
            } else if (warnings.dataEndedEarly) {
                message += fmt::format(" Its data ends early: {}.", warnings.endedEarlyText);
            }
            fail(Error::InvalidData, named(std::move(message)));
            return;
        }
        cap = std::max(cap, isDirect ? 0 : rgbaReadAllocation(tif.get(), tags));
        tif.reset(source.open(name.c_str(), cap, onTiffWarning, &warnings));
        if (!tif) {
            fail(Error::FailedToOpenFile, "Could not open tiff file.");
            return;
        }
    } else if (!isDirect && rgbaReadAllocation(tif.get(), tags) > cap) {
        cap = rgbaReadAllocation(tif.get(), tags);
        tif.reset(source.open(name.c_str(), cap, onTiffWarning, &warnings));
        if (!tif) {
            fail(Error::FailedToOpenFile, "Could not open tiff file.");
            return;
        }
    }
    const bool associatedAlpha = hasAssociatedAlpha(tif.get());
    RgbaImage rgba;
    if (!isDirect && !faxRows) {
        keepUnassociatedAlpha(tif.get());
        if (std::string reason = rgba.begin(tif.get(), tags); !reason.empty()) {
            fail(Error::UnsupportedFeature, named(fmt::format("This kind of TIFF image is not read: {}", reason)));
            return;
        }
    }
    hostimg::UniqueTexture& texture = addTexture(hostimg::UniqueTexture(params)).texture;
    if (texture.empty()) {
        fail(Error::UnknownError, "Could not create the texture.");
        return;
    }
    // The image is read in stored order, into the texture itself when it is
    // shown as stored; float gray is then spread over the colour channels,
    // and a transposed image turned into the texture.
    hostimg::UniqueTexture scratch;
    const bool convert = spread != Format::UNDEFINED || gray16Tiles;
    if (convert || turned) {
        scratch = hostimg::UniqueTexture(paramsOf(stored, tags.width, tags.height));
        if (scratch.empty()) {
            fail(Error::UnknownError, "Could not create the texture.");
            return;
        }
    }
    hostimg::UniqueTexture& read = scratch.empty() ? texture : scratch;
    lastTiffError.clear();
    warnings = {};
    const char* failure = nullptr;
    if (faxRows) {
        expandFaxRows(fax, tags, read);
        if (fax.endedEarly) {
            failure = "Failed to read image";
            lastTiffError = fmt::format("its data ends early: strip {} of the image holds data for {} of the image's "
                                        "{} rows{}",
                                        fax.endStrip, fax.given, tags.height,
                                        fax.endedEarlyText.empty() ? "" : " (" + fax.endedEarlyText + ")");
        }
    } else if (!isDirect) {
        failure = rgba.read(read, tags.orientation) ? nullptr
                  : tags.tiled                       ? "Failed to read tiled image."
                                                     : "Failed to read image";
        if (failure == nullptr && isCmykWithAlpha(tags)) {
            // The RGBA interface leaves the decoder inside the last strip or
            // tile it read; a fresh handle reads the samples from the start.
            rgba.end();
            tif.reset(source.open(name.c_str(), cap, onTiffWarning, &warnings));
            failure = tif ? readCmykAlpha(tif.get(), read, tags) : "Failed to read image";
        }
    } else {
        failure = tags.tiled ? readTiles(tif.get(), read, tags) : readRows(tif.get(), read, tags);
    }
    // A decoder that logged bad data or met its end early gave rows it did
    // not have: the read failed, whatever the call returned.
    if (failure == nullptr && (!lastTiffError.empty() || warnings.dataEndedEarly)) {
        failure = tags.tiled ? "Failed to read tiled image." : "Failed to read image";
        if (lastTiffError.empty()) {
            lastTiffError = fmt::format("its data ends early: {}", warnings.endedEarlyText);
        }
    }
    // Data that ends before the image does (the library's "Not enough data"
    // or "Premature EOF") is a partial read: the rows read until then are
    // finished as a whole image's would be, and the load fails with missing
    // data, which the viewer shows. The library's own words say why.
    const bool endedEarly = failure != nullptr && (warnings.dataEndedEarly || fax.endedEarly ||
                                                   lastTiffError.find("Not enough data") != std::string::npos);
    std::string message;
    if (failure) {
        message = failure;
        if (!lastTiffError.empty()) {
            if (message.ends_with('.')) {
                message.pop_back();
            }
            message += ": " + lastTiffError;
        }
        // Any other failed read stops there: nothing more is done to the texels.
        if (!endedEarly) {
            fail(Error::UnknownError, named(std::move(message)));
            return;
        }
    }
    if (turned) {
        if (!convert) {
            transposeInto(scratch, texture, tags.orientation);
        } else {
            hostimg::UniqueTexture upright(paramsOf(stored, tags.height, tags.width));
            if (upright.empty()) {
                fail(Error::UnknownError, "Could not create the texture.");
                return;
            }
            transposeInto(scratch, upright, tags.orientation);
            scratch = std::move(upright);
        }
    } else {
        turnInPlace(read, tags.orientation);
    }
    if (spread != Format::UNDEFINED) {
        spreadGray(scratch, texture, tags.photometric == PHOTOMETRIC_MINISWHITE);
    } else if (gray16Tiles) {
        narrowGray16(scratch, texture, tags.photometric == PHOTOMETRIC_MINISWHITE);
    }
    // Alpha is the shown texture's last channel, also for gray whose alpha
    // was its second sample.
    if (associatedAlpha && pixtype::pixelFormatInfo(texture.storage()->params.format).componentCount == 4) {
        unassociateAlpha(texture);
    }
    if (extraSampleIsNotAlpha) {
        makeOpaque(texture);
    }
    if (failure) {
        fail(Error::NotEnoughData, named(std::move(message)));
    }
}
