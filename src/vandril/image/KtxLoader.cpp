#include "vandril/image/KtxLoader.h"

#include "vandril/image/GlFormat.h"
#include "vandril/image/ImageLimits.h"
#include "vandril/image/KtxOrientation.h"
#include "vandril/image/internal/StreamBytes.h"

#include "hostimg/TextureLayout.h"
#include "hostimg/TextureView.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <string_view>

namespace {

using image_internal::readBytes;
using hostimg::TextureDimension;

// KTX 1.1 file identifier (KTX File Format Specification 1.1, section 2.1).
constexpr std::array<uint8_t, 12> kIdentifier = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31,
                                                 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
// The endianness word of a file written on a big-endian machine.
constexpr uint32_t kBigEndian = 0x01020304;

// A file that ends before its texel data does, in the other readers' words:
// `expected` counts every level's imageSize word and bytes. Unlike theirs, a
// KTX file cut short is not a partial read (codes 6 and 7, which the viewer
// shows as far as they were read) but the unknown-error code 11: the viewer
// shows its message only, although the texture read so far stays in the list.
constexpr ImageLoader::Error kShortFileError = ImageLoader::Error::UnknownError;

std::string shortFileMessage(uint64_t expected, uint64_t available) {
    return fmt::format("Prematurely reached the end of the file. Expected the file to have {} bytes of texture data, "
                       "but only had {} bytes.",
                       expected, available);
}

constexpr uint64_t alignUp4(uint64_t n) { return (n + 3) / 4 * 4; }

// At least one block per axis: a file stores a whole block for a 0 extent too.
uint64_t blocksAlong(uint32_t texels, uint32_t extent) {
    return std::max<uint64_t>(hostimg::blocksAlong(texels, extent), 1);
}

// How one surface of a level lies in the file. Uncompressed rows are padded to
// 4 bytes (GL_UNPACK_ALIGNMENT 4, KTX 1.1 section 2.16); rows of blocks are
// multiples of 4 bytes already. Files whose imageSize shows tightly packed rows
// are read that way too.
struct SurfaceLayout {
    uint64_t rowBytes = 0;  // tight, as the texture stores a row
    uint64_t rowPitch = 0;  // as the file stores a row
    uint64_t rows = 0;      // rows of texels or blocks, all depth slices
    uint64_t fileBytes() const { return alignUp4(rowPitch * rows); }
};

SurfaceLayout surfaceLayout(const hostimg::Extent3D& e, const pixtype::FormatInfo& info) {
    SurfaceLayout s;
    s.rowBytes = blocksAlong(e.width, info.blockExtent.x) * info.blockByteSize;
    s.rows = blocksAlong(e.height, info.blockExtent.y) * blocksAlong(e.depth, info.blockExtent.z);
    s.rowPitch = info.isCompressed ? s.rowBytes : alignUp4(s.rowBytes);
    return s;
}

// The bytes every level of `params` takes in the file, its imageSize word
// included, with rows padded to 4 bytes; 0 when creation would refuse the params.
uint64_t fileDataSize(const hostimg::TextureParams& params) {
    const std::optional<hostimg::TextureLayout> layout = hostimg::textureLayout(params);
    if (!layout) {
        return 0;
    }
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(params.format);
    const uint64_t surfaces = uint64_t(layout->params.arraySize) * layout->params.faces;
    uint64_t bytes = 0;
    for (const hostimg::Extent3D& extent : layout->mips) {
        bytes += 4 + surfaceLayout(extent, info).fileBytes() * surfaces;
    }
    return bytes;
}

TextureDimension dimensionOf(const KtxLoader::Header& h) {
    if (h.numberOfFaces > 1) {
        return TextureDimension::TextureCube;
    }
    if (h.pixelHeight == 0) {
        return TextureDimension::Texture1D;
    }
    return h.pixelDepth > 0 ? TextureDimension::Texture3D : TextureDimension::Texture2D;
}

hostimg::TextureParams paramsOf(const KtxLoader::Header& h, pixtype::Format format) {
    const auto atLeastOne = [](uint32_t v) { return std::max(v, 1u); };
    hostimg::TextureParams p;
    p.format = format;
    p.dimension = dimensionOf(h);
    p.width = h.pixelWidth;
    p.height = atLeastOne(h.pixelHeight);
    p.depth = atLeastOne(h.pixelDepth);
    p.arraySize = atLeastOne(h.numberOfArrayElements);
    p.faces = atLeastOne(h.numberOfFaces);
    p.mips = atLeastOne(h.numberOfMipmapLevels);
    p.alignment = 4;
    return p;
}

// Reads one surface into its tightly packed storage, skipping row padding.
bool readSurface(std::istream& stream, std::span<uint8_t> out, const SurfaceLayout& s) {
    const uint64_t tight = s.rowBytes * s.rows;
    if (tight > out.size()) {
        return false; // cannot happen for a texture built from the same extent
    }
    if (s.rowPitch == s.rowBytes) {
        if (!readBytes(stream, out.first(size_t(tight)))) {
            return false;
        }
    } else {
        uint8_t padding[4];
        for (uint64_t row = 0; row < s.rows; ++row) {
            if (!readBytes(stream, out.subspan(size_t(row * s.rowBytes), size_t(s.rowBytes))) ||
                !readBytes(stream, std::span(padding, size_t(s.rowPitch - s.rowBytes)))) {
                return false;
            }
        }
    }
    uint8_t tail[4];
    return readBytes(stream, std::span(tail, size_t(s.fileBytes() - s.rowPitch * s.rows)));
}

// KTX 1.1 only says that glInternalFormat is usually a sized format, and
// files whose internal format is the unsized base format exist. For the base
// formats below, given as glFormat too, with one of the four types below,
// the internal format is the sized one with the same channels and type; 0 for
// every other triple.
uint32_t sizedInternalFormat(uint32_t glInternalFormat, uint32_t glFormat, uint32_t glType) {
    constexpr uint32_t GL_RED = 0x1903, GL_RG = 0x8227, GL_RGB = 0x1907, GL_RGBA = 0x1908;
    constexpr uint32_t GL_UNSIGNED_BYTE = 0x1401, GL_UNSIGNED_SHORT = 0x1403, GL_HALF_FLOAT = 0x140B,
                       GL_FLOAT = 0x1406;
    struct Unsized {
        uint32_t base;
        std::array<uint32_t, 4> sized; // for the four types, in the order of kTypes
    };
    constexpr std::array<uint32_t, 4> kTypes = {GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, GL_HALF_FLOAT, GL_FLOAT};
    constexpr Unsized kUnsized[] = {
        {GL_RED, {0x8229, 0x822A, 0x822D, 0x822E}},  // R8, R16, R16F, R32F
        {GL_RG, {0x822B, 0x822C, 0x822F, 0x8230}},   // RG8, RG16, RG16F, RG32F
        {GL_RGB, {0x8051, 0x8054, 0x881B, 0x8815}},  // RGB8, RGB16, RGB16F, RGB32F
        {GL_RGBA, {0x8058, 0x805B, 0x881A, 0x8814}}, // RGBA8, RGBA16, RGBA16F, RGBA32F
    };
    const auto type = std::ranges::find(kTypes, glType);
    if (glInternalFormat != glFormat || type == kTypes.end()) {
        return 0;
    }
    for (const Unsized& u : kUnsized) {
        if (u.base == glInternalFormat) {
            return u.sized[size_t(type - kTypes.begin())];
        }
    }
    return 0;
}

// The luminance, intensity and alpha formats of older OpenGL versions, base
// and sized, and the block formats of OpenGL extensions that hold luminance
// (LATC, 3DC) or AMD's ATC blocks, which no texture format here takes: named
// in the message that refuses them, since the file is not damaged.
std::string_view legacyGlFormatName(uint32_t glInternalFormat) {
    struct Named {
        uint32_t value;
        std::string_view name;
    };
    static constexpr Named kLegacy[] = {
        {0x1906, "GL_ALPHA"},
        {0x1909, "GL_LUMINANCE"},
        {0x190A, "GL_LUMINANCE_ALPHA"},
        {0x803B, "GL_ALPHA4"},
        {0x803C, "GL_ALPHA8"},
        {0x803D, "GL_ALPHA12"},
        {0x803E, "GL_ALPHA16"},
        {0x803F, "GL_LUMINANCE4"},
        {0x8040, "GL_LUMINANCE8"},
        {0x8041, "GL_LUMINANCE12"},
        {0x8042, "GL_LUMINANCE16"},
        {0x8043, "GL_LUMINANCE4_ALPHA4"},
        {0x8044, "GL_LUMINANCE6_ALPHA2"},
        {0x8045, "GL_LUMINANCE8_ALPHA8"},
        {0x8046, "GL_LUMINANCE12_ALPHA4"},
        {0x8047, "GL_LUMINANCE12_ALPHA12"},
        {0x8048, "GL_LUMINANCE16_ALPHA16"},
        {0x8049, "GL_INTENSITY"},
        {0x804A, "GL_INTENSITY4"},
        {0x804B, "GL_INTENSITY8"},
        {0x804C, "GL_INTENSITY12"},
        {0x804D, "GL_INTENSITY16"},
        {0x8816, "GL_ALPHA32F_ARB"},
        {0x8817, "GL_INTENSITY32F_ARB"},
        {0x8818, "GL_LUMINANCE32F_ARB"},
        {0x8819, "GL_LUMINANCE_ALPHA32F_ARB"},
        {0x881C, "GL_ALPHA16F_ARB"},
        {0x881D, "GL_INTENSITY16F_ARB"},
        {0x881E, "GL_LUMINANCE16F_ARB"},
        {0x881F, "GL_LUMINANCE_ALPHA16F_ARB"},
        {0x8C44, "GL_SLUMINANCE_ALPHA"},
        {0x8C45, "GL_SLUMINANCE8_ALPHA8"},
        {0x8C46, "GL_SLUMINANCE"},
        {0x8C47, "GL_SLUMINANCE8"},
        {0x8C70, "GL_COMPRESSED_LUMINANCE_LATC1_EXT"},
        {0x8C71, "GL_COMPRESSED_SIGNED_LUMINANCE_LATC1_EXT"},
        {0x8C72, "GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT"},
        {0x8C73, "GL_COMPRESSED_SIGNED_LUMINANCE_ALPHA_LATC2_EXT"},
        {0x8837, "GL_COMPRESSED_LUMINANCE_ALPHA_3DC_ATI"},
        {0x8C92, "GL_ATC_RGB_AMD"},
        {0x8C93, "GL_ATC_RGBA_EXPLICIT_ALPHA_AMD"},
        {0x87EE, "GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD"},
    };
    for (const Named& n : kLegacy) {
        if (n.value == glInternalFormat) {
            return n.name;
        }
    }
    return {};
}

// The orientation the file's KTXorientation key states; the file order when
// it has none.
KtxOrientation orientationOf(const std::vector<KtxLoader::KeyValuePair>& pairs) {
    static constexpr std::string_view kKey("KTXorientation\0", 15);
    for (const KtxLoader::KeyValuePair& pair : pairs) {
        if (std::ranges::equal(pair.key, kKey, [](uint8_t a, char b) { return a == uint8_t(b); })) {
            return parseKtxOrientation(
                std::string_view(reinterpret_cast<const char*>(pair.value.data()), pair.value.size()));
        }
    }
    return {};
}

// Turns a texture read in file order upright, so that everything that reads
// it (the window, the texel readout, exports and splits) sees it as the file
// means it to be seen. Blocks cannot be turned without decoding them (a
// partial block row would move to the other end), so a block-compressed
// texture is decoded first, and the entry names the format the file stores.
// A format without a decoder is left as stored.
void turnEntryUpright(ImageLoader::LoadedTexture& entry, KtxOrientation orientation) {
    if (orientation.upright() || entry.texture.empty() || turnUpright(entry.texture, orientation)) {
        return;
    }
    hostimg::UniqueTexture decoded = decodedForTurning(entry.texture);
    if (decoded.empty() || !turnUpright(decoded, orientation)) {
        return;
    }
    entry.sourceFormat = entry.texture.storage()->params.format;
    entry.texture = std::move(decoded);
}

// The part of the texture of `params` that the file lacks, counted in the
// bytes the texture holds once it is turned upright: a block-compressed
// texture that is turned is decoded whole (turnEntryUpright), so 64 MiB of
// missing BC1 or ETC1 blocks would become 512 MiB of decoded texels. The file
// holds `available` of the `fileBytes` its levels take.
double missingBytesOnceTurned(const hostimg::TextureParams& params, KtxOrientation orientation,
                              uint64_t fileBytes, uint64_t available) {
    const uint64_t missing = fileBytes > available ? fileBytes - available : 0;
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(params.format);
    if (missing == 0 || orientation.upright() || !info.isCompressed) {
        return double(missing);
    }
    hostimg::TextureParams decoded = params;
    decoded.format =
        info.decompressedRgbaFormat != pixtype::Format::UNDEFINED ? info.decompressedRgbaFormat : info.decompressedFormat;
    uint64_t decodedBytes = 0;
    if (decoded.format == pixtype::Format::UNDEFINED) {
        return double(missing); // left as stored
    }
    if (checkImageSize(decoded, decodedBytes)) {
        return std::numeric_limits<double>::infinity();
    }
    return double(missing) * double(decodedBytes) / double(fileBytes);
}

} // namespace

pixtype::Format ktxFormat(uint32_t glInternalFormat, uint32_t glFormat, uint32_t glType) {
    for (uint32_t value = 0; value < pixtype::kFormatCount; ++value) {
        const pixtype::GlFormatMapping m = pixtype::toGlFormat(pixtype::Format(value));
        if (m.exact && m.exact->internalFormat == glInternalFormat && m.exact->format == glFormat &&
            m.exact->type == glType) {
            return pixtype::Format(value);
        }
    }
    constexpr uint32_t GL_ALPHA8 = 0x803C, GL_ALPHA = 0x1906, GL_UNSIGNED_BYTE = 0x1401, GL_BGRA = 0x80E1,
                       GL_ETC1_RGB8_OES = 0x8D64;
    if (glInternalFormat == GL_ALPHA8 && glFormat == GL_ALPHA && glType == GL_UNSIGNED_BYTE) {
        return pixtype::Format::A8_UNORM;
    }
    if (glInternalFormat == GL_BGRA && glFormat == GL_BGRA && glType == GL_UNSIGNED_BYTE) {
        return pixtype::Format::B8G8R8A8_UNORM;
    }
    if (glInternalFormat == GL_ETC1_RGB8_OES) {
        return pixtype::Format::ETC2_R8G8B8_UNORM_BLOCK; // ETC1 is a subset of ETC2 RGB
    }
    if (const uint32_t sized = sizedInternalFormat(glInternalFormat, glFormat, glType)) {
        return ktxFormat(sized, glFormat, glType);
    }
    return pixtype::Format::UNDEFINED;
}

bool KtxLoader::canLoad(std::istream& stream) {
    return readBytes(stream, identifier) && identifier == kIdentifier;
}

void KtxLoader::load(std::istream& stream, uint32_t /*flags: KTX textures never change channels*/) {
    if (!image_internal::readRecord(stream, header)) {
        fail(Error::CouldNotReadHeader, "Not enough bytes in file for the ktx header.");
        return;
    }
    if (header.endianness == kBigEndian) {
        fail(Error::UnsupportedFeature, "Big-endian KTX files are not supported.");
        return;
    }
    if (!readKeyValueData(stream)) {
        fail(kShortFileError, fmt::format("The ktx file ends within its key and value data: expected {} bytes, "
                                          "got {}.",
                                          header.bytesOfKeyValueData, image_internal::remainingBytes(stream)));
        return;
    }
    parseKeyValuePairs();

    const pixtype::Format format = ktxFormat(header.glInternalFormat, header.glFormat, header.glType);
    if (format == pixtype::Format::UNDEFINED) {
        const std::string_view legacy = legacyGlFormatName(header.glInternalFormat);
        fail(Error::UnknownFormat,
             legacy.empty() ? std::string("Invalid OpenGL format")
                            : fmt::format("The file holds its texels in the format {}, which the viewer does not read.",
                                          legacy));
        return;
    }
    const hostimg::TextureParams params = paramsOf(header, format);
    uint64_t dataSize = 0;
    if (!withinLimits(params, dataSize)) {
        return;
    }
    // A truncated file still gives its complete surfaces, but the header must
    // not make us allocate far more than the file holds.
    const uint64_t available = image_internal::remainingBytes(stream);
    const uint64_t fileBytes = fileDataSize(params);
    if (missingBytesOnceTurned(params, orientationOf(keyValuePairs), fileBytes, available) >
        double(kMaxMissingImageBytes)) {
        fail(kShortFileError, shortFileMessage(fileBytes, available));
        return;
    }
    hostimg::UniqueTexture& texture = addTexture(hostimg::UniqueTexture(params)).texture;
    if (texture.empty()) {
        fail(Error::InvalidData, "Invalid texture parameters.");
        return;
    }
    readLevels(stream, texture);
    // A partly read texture is shown too, so it is turned as well; a first
    // level the file gives wrongly has dropped the texture altogether.
    if (!textures.empty()) {
        turnEntryUpright(textures.back(), orientationOf(keyValuePairs));
    }
}

// The block is read only when the file holds it, so its size never decides an
// allocation on its own.
bool KtxLoader::readKeyValueData(std::istream& stream) {
    if (header.bytesOfKeyValueData > image_internal::remainingBytes(stream)) {
        return false;
    }
    keyValueData.assign(header.bytesOfKeyValueData, 0);
    return readBytes(stream, keyValueData);
}

// A pair that runs past the end of the block ends the parsing; positions are
// 64-bit, so every pair advances by at least 4 bytes. A last pair's padding may
// reach past the end of a block whose size is not a multiple of 4.
void KtxLoader::parseKeyValuePairs() {
    const std::span<const uint8_t> block(keyValueData);
    uint64_t position = 0;
    while (position <= block.size() && block.size() - position >= 4) {
        const uint64_t size = image_internal::readLe32(block.data() + position);
        if (size > block.size() - position - 4) {
            break;
        }
        const std::span<const uint8_t> pair = block.subspan(size_t(position + 4), size_t(size));
        const auto nul = std::ranges::find(pair, uint8_t(0));
        const size_t keyLength = nul == pair.end() ? pair.size() : size_t(nul - pair.begin()) + 1;
        keyValuePairs.push_back({pair.first(keyLength), pair.subspan(keyLength)});
        position += 4 + size + (3 - (size + 3) % 4);
    }
}

void KtxLoader::readLevels(std::istream& stream, hostimg::UniqueTexture& texture) {
    const hostimg::TextureParams& made = texture.storage()->params;
    const uint64_t expected = fileDataSize(made);
    const uint64_t available = image_internal::remainingBytes(stream);
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(made.format);
    const hostimg::TextureView view(texture);
    // imageSize is one face's size for a cube that is not an array, else the whole level's.
    const bool perFace = made.faces == 6 && header.numberOfArrayElements == 0;
    const uint64_t surfacesPerSize = perFace ? 1 : uint64_t(made.arraySize) * made.faces;
    for (uint32_t mip = 0; mip < made.mips; ++mip) {
        uint8_t sizeWord[4];
        if (!readBytes(stream, sizeWord)) {
            fail(kShortFileError, shortFileMessage(expected, available));
            return;
        }
        const uint64_t imageSize = image_internal::readLe32(sizeWord);
        SurfaceLayout layout = surfaceLayout(view.mipExtent(mip), info);
        const uint64_t paddedSize = layout.fileBytes() * surfacesPerSize;
        const uint64_t tightSize = alignUp4(layout.rowBytes * layout.rows) * surfacesPerSize;
        if (imageSize == tightSize && imageSize != paddedSize) {
            layout.rowPitch = layout.rowBytes; // a writer that did not pad its rows
        } else if (imageSize != paddedSize) {
            // The level's bytes would be read from the wrong place. Without a
            // complete first level there is nothing to show.
            if (mip == 0) {
                textures.pop_back();
            }
            fail(Error::InvalidData,
                 fmt::format("Mip level {} gives an imageSize of {} bytes, but its extent and format need {} bytes.",
                             mip, imageSize, paddedSize));
            return;
        }
        for (uint32_t layer = 0; layer < made.arraySize; ++layer) {
            for (uint32_t face = 0; face < made.faces; ++face) {
                if (!readSurface(stream, texture.surfaceData<uint8_t>(layer, face, mip), layout)) {
                    fail(kShortFileError, shortFileMessage(expected, available));
                    return;
                }
            }
        }
    }
}
