#include "vandril/image/DdsLoader.h"

#include "vandril/image/DxgiFormat.h"
#include "vandril/image/ImageLimits.h"
#include "vandril/image/internal/DdsPixelFormatFlags.h"
#include "vandril/image/internal/StreamBytes.h"

#include "hostimg/TextureLayout.h"
#include "hostimg/TextureView.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <fmt/format.h>
#include <optional>

namespace {

using image_internal::DDPF_ALPHA;
using image_internal::DDPF_ALPHAPIXELS;
using image_internal::DDPF_FOURCC;
using image_internal::DDPF_PALETTEINDEXED4;
using image_internal::DDPF_PALETTEINDEXED8;
using image_internal::DDPF_RGB;
using image_internal::readBytes;
using image_internal::readRecord;
using hostimg::TextureDimension;

constexpr std::array<uint8_t, 4> kMagic = {'D', 'D', 'S', ' '};

constexpr uint32_t DDSD_HEIGHT = 0x2;
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDSD_DEPTH = 0x800000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200;
constexpr uint32_t DDSCAPS2_VOLUME = 0x200000;
// The faces a cube map stores, +X, -X, +Y, -Y, +Z, -Z from bit 10 on.
constexpr uint32_t DDSCAPS2_CUBEMAP_POSITIVEX = 0x400;
constexpr uint32_t DDSCAPS2_CUBEMAP_ALLFACES = 0xFC00;
constexpr uint32_t kFourCCDx10 = 0x30315844; // "DX10"
constexpr uint32_t kResourceTexture1D = 2;
constexpr uint32_t kResourceTexture2D = 3;
constexpr uint32_t kResourceTexture3D = 4;
constexpr uint32_t kMiscTextureCube = 0x4;
constexpr uint32_t kFirstFourCharacterCode = 200; // below: Direct3D 9 format numbers

constexpr const char* kMessageNoBitCount = "Format flags require bits per pixel (bpp) to be greater than 0.";

std::string unsupportedFourCCMessage(uint32_t code) {
    std::string name;
    if (code < kFirstFourCharacterCode) {
        name = d3dFormatName(code);
    } else {
        const char text[4] = {char(code), char(code >> 8), char(code >> 16), char(code >> 24)};
        name.assign(text, 4);
    }
    return fmt::format("Unsupported fourcc format '{}' ({})", name, code);
}

// A typeless format leaves open how its bits are read (UNORM, SRGB, SINT,
// float...), which a texture viewer must know: said in those words.
std::string unsupportedDxgiMessage(uint32_t code) {
    const std::string_view name = dxgiFormatName(code);
    if (name.ends_with("_TYPELESS")) {
        return fmt::format("DDS textures in a typeless format ({}, {}) are not read: the format does not say how "
                           "its texels are to be read.",
                           name, code);
    }
    return fmt::format("Unsupported format '{}' ({})", name, code);
}

// Dimension, in the order the rules apply: legacy cube bit, any sign of depth,
// 1D, DX10 cube flag, else 2D.
TextureDimension dimensionOf(const DdsLoader::Header& h, const DdsLoader::Dx10Header& dx10) {
    if (h.caps2 & DDSCAPS2_CUBEMAP) {
        return TextureDimension::TextureCube;
    }
    if ((h.caps2 & DDSCAPS2_VOLUME) || (h.flags & DDSD_DEPTH) || dx10.resourceDimension == kResourceTexture3D) {
        return TextureDimension::Texture3D;
    }
    if (dx10.resourceDimension == kResourceTexture1D || !(h.flags & DDSD_HEIGHT)) {
        return TextureDimension::Texture1D;
    }
    if (dx10.resourceDimension == kResourceTexture2D && (dx10.miscFlag & kMiscTextureCube)) {
        return TextureDimension::TextureCube;
    }
    return TextureDimension::Texture2D;
}

hostimg::TextureParams paramsOf(const DdsLoader::Header& h, const DdsLoader::Dx10Header& dx10, pixtype::Format format) {
    hostimg::TextureParams p;
    p.format = format;
    p.dimension = dimensionOf(h, dx10);
    // A cube is six faces whichever header says so; files that flag a cube
    // only in the DX10 header (as Direct3D 10+ writers do) are cubes too.
    p.faces = p.dimension == TextureDimension::TextureCube ? 6 : 1;
    // A 3D texture has its depth whether the volume bit, the depth flag or the
    // DX10 dimension says so; a depth of 0 there reads as one slice.
    p.depth = p.dimension == TextureDimension::Texture3D ? std::max(h.depth, 1u) : 1;
    p.width = h.width;
    p.height = h.height;
    p.arraySize = std::max(dx10.arraySize, 1u);
    p.mips = (h.flags & DDSD_MIPMAPCOUNT) ? h.mipMapCount : 1;
    p.alignment = 4;
    return p;
}

// The faces of a cube the file stores, bit f for face f (0 +X ... 5 -Z), in
// face order. A cube map holds only the faces its caps2 face bits name;
// one without any face bit is taken as all six, as writers that set only the
// cube bit store them.
uint32_t storedFaces(const DdsLoader::Header& h, uint32_t faces) {
    if (faces != 6) {
        return 1;
    }
    const uint32_t bits = (h.caps2 & DDSCAPS2_CUBEMAP_ALLFACES) / DDSCAPS2_CUBEMAP_POSITIVEX;
    return bits != 0 ? bits : 0x3F;
}

// The bytes of a surface as the file stores it: whole blocks, at least one per axis.
uint64_t fileSurfaceBytes(const hostimg::Extent3D& e, const pixtype::FormatInfo& info) {
    const auto blocks = [](uint32_t texels, uint32_t extent) {
        return std::max<uint64_t>(hostimg::blocksAlong(texels, extent), 1);
    };
    return uint64_t(info.blockByteSize) * blocks(e.width, info.blockExtent.x) * blocks(e.height, info.blockExtent.y) *
           blocks(e.depth, info.blockExtent.z);
}

// The texel bytes the file stores for `params`, `faceCount` faces of every
// layer: whole blocks per surface, without the padding a texture adds to each
// surface in memory. 0 when creation would refuse the params.
uint64_t fileDataSize(const hostimg::TextureParams& params, uint32_t faceCount) {
    const std::optional<hostimg::TextureLayout> layout = hostimg::textureLayout(params);
    if (!layout) {
        return 0;
    }
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(params.format);
    uint64_t oneStack = 0;
    for (const hostimg::Extent3D& extent : layout->mips) {
        oneStack += fileSurfaceBytes(extent, info);
    }
    return oneStack * layout->params.arraySize * faceCount;
}

} // namespace

bool DdsLoader::canLoad(std::istream& stream) {
    std::array<uint8_t, 4> magic{};
    return readBytes(stream, magic) && magic == kMagic;
}

void DdsLoader::load(std::istream& stream, uint32_t /*flags: DDS files never change channels*/) {
    if (!readRecord(stream, header)) {
        fail(Error::CouldNotReadHeader, "Not enough bytes in file for the dds header.");
        return;
    }
    const PixelFormat& pf = header.pixelFormat;
    pixtype::Format format = pixtype::Format::UNDEFINED;
    if (pf.flags & DDPF_FOURCC) {
        if (pf.fourCC == kFourCCDx10) {
            if (!readRecord(stream, dx10Header)) {
                dx10Header = {};
                fail(Error::CouldNotReadHeader, "Not enough bytes in file for the dds dx10 header.");
                return;
            }
            const std::optional<pixtype::Format> dxgi = pixtype::fromDxgiFormat(dx10Header.dxgiFormat);
            if (!dxgi) {
                fail(Error::UnknownFormat, unsupportedDxgiMessage(dx10Header.dxgiFormat));
                return;
            }
            format = *dxgi;
        } else {
            format = ddsFourCCFormat(pf.fourCC);
            if (format == pixtype::Format::UNDEFINED) {
                fail(Error::UnknownFormat, unsupportedFourCCMessage(pf.fourCC));
                return;
            }
        }
    } else if (ddsIsBumpMap(pf)) {
        // Bump data is signed whatever other flags (alpha, RGB, luminance)
        // stand beside the bump flag, so the bump flag decides first.
        if (pf.rgbBitCount == 0) {
            fail(Error::InvalidData, kMessageNoBitCount);
            return;
        }
        format = ddsBumpFormat(pf);
    } else if (pf.flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA | DDPF_RGB)) {
        if (pf.rgbBitCount == 0) {
            fail(Error::InvalidData, kMessageNoBitCount);
            return;
        }
        format = ddsMaskFormat(pf, false);
    }

    if (format == pixtype::Format::UNDEFINED) {
        addTexture(hostimg::UniqueTexture());
        // A format the flags and masks state but nothing here reads is named;
        // only flags that state no kind of texel at all are invalid.
        std::string unread = ddsUnreadMaskFormatMessage(pf);
        if (unread.empty() && (pf.flags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8))) {
            unread = fmt::format("Palette-indexed DDS textures ({} bits per texel) are not read.",
                                 pf.flags & DDPF_PALETTEINDEXED8 ? 8 : 4);
        }
        fail(Error::UnknownError, unread.empty() ? std::string("Invalid dxgi format") : std::move(unread));
        return;
    }
    readTexture(stream, paramsOf(header, dx10Header, format));
}

void DdsLoader::readTexture(std::istream& stream, const hostimg::TextureParams& params) {
    uint64_t dataSize = 0;
    if (!withinLimits(params, dataSize)) {
        return;
    }
    // Every face holds the same bytes; a partial cube stores fewer of them.
    const uint32_t faceMask = storedFaces(header, params.faces);
    const uint32_t faceCount = uint32_t(std::popcount(faceMask));
    dataSize = fileDataSize(params, faceCount);
    const uint64_t available = image_internal::remainingBytes(stream);
    const auto shortOfData = [&] {
        fail(Error::NotEnoughData, fmt::format("Prematurely reached the end of the file. Expected the file to have {} "
                                               "bytes of texture data, but only had {} bytes.",
                                               dataSize, available));
    };
    // A truncated file still gives its complete surfaces, but a header must not
    // make us allocate far more than the file holds.
    if (dataSize > available && dataSize - available > kMaxMissingImageBytes) {
        shortOfData();
        return;
    }
    hostimg::UniqueTexture& texture = addTexture(hostimg::UniqueTexture(params)).texture;
    if (texture.empty()) {
        fail(Error::InvalidData, "Invalid texture parameters.");
        return;
    }
    const hostimg::TextureParams& made = texture.storage()->params;
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(made.format);
    const hostimg::TextureSpan view(texture);
    for (uint32_t layer = 0; layer < made.arraySize; ++layer) {
        for (uint32_t face = 0; face < made.faces; ++face) {
            if ((faceMask & (1u << face)) == 0) {
                continue; // a face the file lacks stays empty (zero) in its own slot
            }
            for (uint32_t mip = 0; mip < made.mips; ++mip) {
                const std::span<uint8_t> surface = texture.surfaceData<uint8_t>(layer, face, mip);
                const uint64_t bytes = std::min<uint64_t>(fileSurfaceBytes(view.mipExtent(mip), info), surface.size());
                if (!readBytes(stream, surface.first(size_t(bytes)))) {
                    shortOfData();
                    return;
                }
            }
        }
    }
}
