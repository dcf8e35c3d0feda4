#include "vandril/image/PngLoader.h"

#include "vandril/core/Logger.h"
#include "vandril/core/PrintableText.h"
#include "vandril/image/ImageLimits.h"

#include <fmt/format.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Format = pixtype::Format;

// libpng reports errors through a callback that must not return; it throws,
// and the read structures are destroyed by ReadStructs on the way out.
class PngError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file ended before libpng had all it asked for: the rows decoded until
// then are kept and shown.
class PngShortRead : public PngError {
public:
    using PngError::PngError;
};

// The most memory libpng may take for the data of one chunk, and the most
// ancillary chunks it keeps; the reader has it skip the ancillary chunks it
// does not use (see ReadStructs), so these stand behind that. libpng only
// warns when a chunk's length passes the first limit and then allocates it
// anyway; its allocations go through allocateForPng, which refuses the
// allocation instead, so that the read ends there with the library's warning
// as the reason. libpng allocates nothing else of this size: rows are at
// most 16384 texels of 8 bytes.
constexpr png_alloc_size_t kChunkMemoryLimit = png_alloc_size_t(16) << 20;
constexpr png_uint_32 kChunkCountLimit = 1000;
// Bytes of image data read from the stream at a time.
constexpr size_t kImageDataReadPiece = 256;

// What one read tells its callbacks: the library's last warning.
struct ReadState {
    std::string lastWarning;
};

[[noreturn]] void throwPngError(png_structp, png_const_charp message) { throw PngError(message); }

// Warnings (an unknown chunk, a questionable profile) do not stop the read;
// they go to the log instead of standard error.
void logPngWarning(png_structp png, png_const_charp message) {
    if (auto* state = static_cast<ReadState*>(png_get_error_ptr(png))) {
        state->lastWarning = printableText(message);
    }
    if (consoleLogger) {
        consoleLogger->warn("PNG: {}", printableText(message));
    }
}

png_voidp allocateForPng(png_structp png, png_alloc_size_t size) {
    if (size > kChunkMemoryLimit) {
        const auto* state = static_cast<const ReadState*>(png_get_error_ptr(png));
        throw PngError(state != nullptr && !state->lastWarning.empty()
                           ? state->lastWarning
                           : fmt::format("A chunk needs {} bytes, more than the limit of {} bytes.", size,
                                         kChunkMemoryLimit));
    }
    return std::malloc(size);
}

void freeForPng(png_structp, png_voidp memory) { std::free(memory); }

// A short read is an error: libpng would otherwise parse whatever the buffer
// held and fail later with an unrelated CRC or inflate message.
void readFromStream(png_structp png, png_bytep data, size_t length) {
    auto* stream = static_cast<std::istream*>(png_get_io_ptr(png));
    stream->read(reinterpret_cast<char*>(data), std::streamsize(length));
    const auto got = size_t(stream->gcount());
    if (got != length) {
        throw PngShortRead(fmt::format("Unexpected end of file: expected {} more bytes, got {}.", length, got));
    }
}

struct ReadStructs {
    ReadState state;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ReadStructs(const ReadStructs&) = delete;
    ReadStructs& operator=(const ReadStructs&) = delete;
    ReadStructs() {
        png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &state, throwPngError, logPngWarning, nullptr,
                                       allocateForPng, freeForPng);
        info = png ? png_create_info_struct(png) : nullptr;
        if (png) {
            png_set_chunk_malloc_max(png, kChunkMemoryLimit);
            png_set_chunk_cache_max(png, kChunkCountLimit);
            // The texture is made from the header, palette, transparency
            // and image data alone: every other chunk (text, compressed
            // text, ICC profile, suggested palettes, Exif...) is skipped
            // with its CRC checked, never inflated nor kept. Otherwise
            // libpng inflates each compressed text chunk up to the chunk
            // limit and keeps them all, gigabytes for a file of megabytes.
            // A negative count means all chunks but IHDR, PLTE, tRNS, IDAT
            // and IEND (libpng 1.6).
            png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
        }
    }
    ~ReadStructs() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Turns on the transformations for the colour type; false for a combination
// this reader does not map.
bool setTransformations(png_structp png, png_infop info, uint32_t flags) {
    const int colorType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (depth == 16) {
        png_set_swap(png);
    }
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        png_set_gray_to_rgb(png);
        if (depth < 8) {
            png_set_expand_gray_1_2_4_to_8(png);
        }
        break;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_RGB_ALPHA:
        if (depth != 8 && depth != 16) {
            return false;
        }
        break;
    case PNG_COLOR_TYPE_PALETTE:
        if (depth > 8) {
            return false;
        }
        png_set_palette_to_rgb(png); // also turns a transparency chunk into alpha
        break;
    default:
        return false;
    }
    // Gray and RGB images carry their transparent colour in the same chunk as
    // palette images their alpha table; all three become an alpha channel.
    if (colorType != PNG_COLOR_TYPE_PALETTE && png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
    }
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
    if (!hasAlpha && (flags & kLoadFlagFourChannels) != 0) {
        png_set_add_alpha(png, 0xFFFFFFFF, PNG_FILLER_AFTER); // opaque at either depth
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

// The format of the transformed rows: 8-bit samples are sRGB, 16-bit UNORM.
Format formatOf(int channels, int depth) {
    if (depth == 8) {
        return channels == 4 ? Format::R8G8B8A8_SRGB : channels == 3 ? Format::R8G8B8_SRGB : Format::UNDEFINED;
    }
    if (depth == 16) {
        return channels == 4   ? Format::R16G16B16A16_UNORM
               : channels == 3 ? Format::R16G16B16_UNORM
                               : Format::UNDEFINED;
    }
    return Format::UNDEFINED;
}

// Deflate turns one stored byte into at most 1032: a match of 258 bytes
// costs at least two bits, one for its length code and one for its distance.
constexpr uint64_t kMaxInflateRatio = 1032;

// The bytes the data chunks (IDAT) of the file in `stream` hold, each cut
// to what the file has left; the stream's position is kept. libpng reads
// them only as it decodes the rows, after the texture exists.
uint64_t imageDataBytes(std::istream& stream) {
    const std::streampos here = stream.tellg();
    uint64_t total = 0;
    stream.clear();
    stream.seekg(0, std::ios::end);
    const std::streamoff end = stream.tellg();
    std::streamoff at = 8; // after the signature
    while (end > 0 && at + 8 <= end) {
        stream.seekg(at);
        uint8_t head[8];
        if (!stream.read(reinterpret_cast<char*>(head), 8)) {
            break;
        }
        const uint64_t length = uint64_t(head[0]) << 24 | uint64_t(head[1]) << 16 | uint64_t(head[2]) << 8 | head[3];
        const uint64_t left = uint64_t(end - at - 8);
        if (std::memcmp(head + 4, "IDAT", 4) == 0) {
            total += std::min(length, left);
        } else if (std::memcmp(head + 4, "IEND", 4) == 0) {
            break;
        }
        if (length + 4 > left) {
            break;
        }
        at += std::streamoff(8 + length + 4);
    }
    stream.clear();
    stream.seekg(here);
    return total;
}

// The bytes of filtered rows the image data inflates to, from the header:
// a filter byte and the packed samples of each row, of every pass of an
// interlaced image (PNG, "Interlacing").
uint64_t filteredImageBytes(png_structp png, png_infop info) {
    const uint64_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const uint64_t bits = uint64_t(png_get_channels(png, info)) * png_get_bit_depth(png, info);
    const auto rows = [bits](uint64_t w, uint64_t h) { return w == 0 ? 0 : h * (1 + (w * bits + 7) / 8); };
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_ADAM7) {
        return rows(width, height);
    }
    uint64_t total = 0;
    for (int pass = 0; pass < 7; ++pass) {
        total += rows(PNG_PASS_COLS(width, pass), PNG_PASS_ROWS(height, pass));
    }
    return total;
}

} // namespace

bool PngLoader::canLoad(std::istream& stream) {
    if (stream.fail() || stream.bad()) {
        fail(Error::FailedToOpenFile, {});
        return false;
    }
    png_byte signature[8];
    stream.read(reinterpret_cast<char*>(signature), sizeof(signature));
    return stream.gcount() == sizeof(signature) && png_sig_cmp(signature, 0, sizeof(signature)) == 0;
}

void PngLoader::load(std::istream& stream, uint32_t flags) {
    ReadStructs read;
    if (!read.png || !read.info) {
        fail(Error::UnknownError, {});
        return;
    }
    try {
        png_set_read_fn(read.png, &stream, readFromStream);
        png_set_sig_bytes(read.png, 8); // canLoad consumed the signature
        // libpng refuses a header beyond its user limits with "Invalid IHDR
        // data", saying why only in a warning. Its limits are opened up to
        // the format's own (2^31 - 1) and ours are checked on the header
        // below, before any row is allocated, so the error names the limit.
        png_set_user_limits(read.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
        // libpng checks every IDAT chunk's CRC over the compressed bytes;
        // zlib's Adler-32 of the inflated rows would check them a second
        // time at the cost of one more pass over every decoded byte.
        png_set_option(read.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
        // The image data is asked of the stream in pieces of this size (on a
        // read struct this is libpng's IDAT read size, else 8 KiB or the
        // whole chunk): a file cut within a chunk loses at most one piece,
        // and the rows the bytes before it give are kept.
        png_set_compression_buffer_size(read.png, kImageDataReadPiece);
        png_read_info(read.png, read.info);
        hostimg::TextureParams params;
        params.width = png_get_image_width(read.png, read.info);
        params.height = png_get_image_height(read.png, read.info);
        params.alignment = 4;
        if (!withinLimits(params)) {
            return;
        }
        // The rows of an image whose data chunks cannot hold them are not
        // made: a file cut within its rows is still read as far as it goes
        // while the part it lacks stays within the readers' slack.
        const uint64_t needed = filteredImageBytes(read.png, read.info);
        const uint64_t stored = imageDataBytes(stream);
        if (needed > stored * kMaxInflateRatio + kMaxMissingImageBytes) {
            fail(Error::NotEnoughData,
                 fmt::format("The image data holds {} bytes, which inflate to at most {} bytes, but the {}x{} "
                             "image needs {} bytes.",
                             stored, stored * kMaxInflateRatio, params.width, params.height, needed));
            return;
        }
        if (!setTransformations(read.png, read.info, flags)) {
            fail(Error::UnknownError, {});
            return;
        }
        const Format format = formatOf(png_get_channels(read.png, read.info), png_get_bit_depth(read.png, read.info));
        if (format == Format::UNDEFINED) {
            fail(Error::UnknownError, {});
            return;
        }
        params.format = format;
        hostimg::UniqueTexture& texture = addTexture(hostimg::UniqueTexture(params)).texture;
        const std::span<uint8_t> surface = texture.surfaceData<uint8_t>(0, 0, 0);
        const size_t rowBytes = png_get_rowbytes(read.png, read.info);
        if (texture.empty() || rowBytes * params.height > surface.size()) {
            fail(Error::UnknownError, "Could not create the texture.");
            return;
        }
        std::vector<png_bytep> rows(params.height);
        for (uint32_t y = 0; y < params.height; ++y) {
            rows[y] = surface.data() + size_t(y) * rowBytes;
        }
        png_read_image(read.png, rows.data());
        // The chunks after the image data, with the last data chunk's CRC: a
        // file cut off there is truncated too.
        png_read_end(read.png, nullptr);
    } catch (const PngShortRead& e) {
        fail(Error::NotEnoughData, e.what());
    } catch (const std::exception& e) {
        fail(Error::UnknownError, e.what());
    }
}
