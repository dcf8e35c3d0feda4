#include "fennoth/dds/DDSWriter.h"

#include "fennoth/formats/VkFormatNames.h"
#include "vandril/core/AtomicFile.h"
#include "vandril/image/DdsLoader.h"
#include "vandril/image/DxgiFormat.h"

#include "hostimg/TextureLayout.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <optional>

#include <fmt/format.h>

namespace {

using hostimg::TextureDimension;

constexpr uint32_t kMagic = 0x20534444; // "DDS "
constexpr uint32_t kFlagsUncompressed = 0x0002100F; // CAPS, HEIGHT, WIDTH, PITCH, PIXELFORMAT, MIPMAPCOUNT
constexpr uint32_t kFlagsCompressed = 0x000A1007;   // CAPS, HEIGHT, WIDTH, PIXELFORMAT, MIPMAPCOUNT, LINEARSIZE
constexpr uint32_t DDSD_DEPTH = 0x00800000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_ALPHA = 0x2;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t kCaps = 0x00401008;              // COMPLEX, TEXTURE, MIPMAP
constexpr uint32_t DDSCAPS2_CUBEMAP_ALL_FACES = 0xFE00; // the cube bit and the six face bits
constexpr uint32_t DDSCAPS2_VOLUME = 0x00200000;
constexpr uint32_t kMiscTextureCube = 0x4;
constexpr uint32_t kAlphaModeStraight = 1;

constexpr uint32_t fourCC(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

// The legacy codes other readers know too: the block-compressed four-character
// codes and the Direct3D 9 numbers of the 16-bit-per-channel formats that no
// 32-bit mask set can describe. Signed and float formats take the DX10 header.
constexpr std::array<uint32_t, 7> kLegacyCodes = {
    fourCC("DXT1"), fourCC("DXT3"), fourCC("DXT5"), fourCC("ATI1"), fourCC("ATI2"),
    34, // D3DFMT_G16R16
    36, // D3DFMT_A16B16G16R16
};

// The bytes of a surface in the file: whole blocks, at least one along each
// axis, without the padding the CPU texture library may add after it.
uint64_t exactSurfaceBytes(const hostimg::Extent3D& e, const pixtype::FormatInfo& info) {
    const auto blocks = [](uint32_t texels, uint32_t footprint) {
        return std::max<uint64_t>(hostimg::blocksAlong(texels, footprint), 1);
    };
    return uint64_t(info.blockByteSize) * blocks(e.width, info.blockExtent.x) *
           blocks(e.height, info.blockExtent.y) * blocks(e.depth, info.blockExtent.z);
}

// A legacy pixel-format block that DdsLoader reads back as exactly `format`;
// empty when there is none (the DX10 header names the format then).
std::optional<DdsLoader::PixelFormat> legacyPixelFormat(pixtype::Format format, const pixtype::FormatInfo& info) {
    DdsLoader::PixelFormat pf{};
    pf.size = 32;
    if (info.compression == pixtype::Compression::None && info.blockByteSize <= 4) {
        pf.rgbBitCount = info.blockByteSize * 8;
        pf.rBitMask = info.channels[0].mask;
        pf.gBitMask = info.channels[1].mask;
        pf.bBitMask = info.channels[2].mask;
        pf.aBitMask = info.channels[3].mask;
        const bool hasColour = (pf.rBitMask | pf.gBitMask | pf.bBitMask) != 0;
        pf.flags = (hasColour ? DDPF_RGB : 0) | (pf.aBitMask != 0 ? (hasColour ? DDPF_ALPHAPIXELS : DDPF_ALPHA) : 0);
        // The reader takes the first format with these masks, so UINT formats
        // (after their UNORM twins) do not come back through masks.
        if (pf.flags != 0 && ddsMaskFormat(pf, false) == format) {
            return pf;
        }
    }
    for (const uint32_t code : kLegacyCodes) {
        if (ddsFourCCFormat(code) == format) {
            return DdsLoader::PixelFormat{32, DDPF_FOURCC, code, 0, 0, 0, 0, 0};
        }
    }
    return std::nullopt;
}

// Everything the file's two headers say, decided before a byte is written.
struct DdsHeaders {
    DdsLoader::Header header{};
    std::optional<DdsLoader::Dx10Header> dx10;
};

uint32_t exactDxgiFormat(pixtype::Format format) {
    const pixtype::DxgiFormatMapping dxgi = pixtype::toDxgiFormat(format);
    return dxgi.exact.value_or(0);
}

uint32_t resourceDimension(TextureDimension dimension) {
    switch (dimension) {
    case TextureDimension::Texture1D:
        return 2;
    case TextureDimension::Texture3D:
        return 4;
    case TextureDimension::Texture2D:
    case TextureDimension::TextureCube:
        break;
    }
    return 3;
}

std::optional<DdsHeaders> planHeaders(const hostimg::TextureView& view) {
    if (view.empty()) {
        return std::nullopt;
    }
    const pixtype::Format format = view.format();
    const uint32_t dxgiFormat = exactDxgiFormat(format);
    if (dxgiFormat == 0) {
        return std::nullopt;
    }
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(format);
    const bool compressed = info.compression != pixtype::Compression::None;
    const TextureDimension dimension = view.dimension();
    const hostimg::Extent3D& base = view.mipExtent(0);

    DdsHeaders h;
    DdsLoader::Header& header = h.header;
    header.size = 124;
    header.flags = compressed ? kFlagsCompressed : kFlagsUncompressed;
    if (dimension == TextureDimension::Texture3D) {
        header.flags |= DDSD_DEPTH;
    }
    header.height = base.height;
    header.width = base.width;
    header.pitchOrLinearSize =
        compressed ? uint32_t(exactSurfaceBytes(base, info)) : uint32_t(uint64_t(info.blockByteSize) * base.width);
    header.depth = base.depth;
    header.mipMapCount = view.mips();
    header.caps = kCaps;
    header.caps2 = dimension == TextureDimension::Texture3D     ? DDSCAPS2_VOLUME
                   : dimension == TextureDimension::TextureCube ? DDSCAPS2_CUBEMAP_ALL_FACES
                                                                 : 0;

    // The legacy header cannot say one-dimensional (its height flag is always
    // set) nor an array; sRGB, float and signed formats are always named by
    // DXGI value, and so is every format the legacy block cannot name exactly.
    std::optional<DdsLoader::PixelFormat> legacy;
    if (view.arraySize() == 1 && dimension != TextureDimension::Texture1D && !info.isSRGB && !info.isFloat &&
        !info.isSigned) {
        legacy = legacyPixelFormat(format, info);
    }
    if (legacy) {
        header.pixelFormat = *legacy;
    } else {
        header.pixelFormat = DdsLoader::PixelFormat{32, DDPF_FOURCC, fourCC("DX10"), 0, 0, 0, 0, 0};
        h.dx10 = DdsLoader::Dx10Header{dxgiFormat, resourceDimension(dimension),
                                       dimension == TextureDimension::TextureCube ? kMiscTextureCube : 0,
                                       view.arraySize(), kAlphaModeStraight};
    }
    return h;
}

template <class T> void writeRecord(std::ostream& out, const T& record) {
    out.write(reinterpret_cast<const char*>(&record), sizeof(T));
}

void writeSurfaces(const hostimg::TextureView& view, std::ostream& out) {
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(view.format());
    for (uint32_t layer = 0; layer < view.arraySize(); ++layer) {
        for (uint32_t face = 0; face < view.faces(); ++face) {
            for (uint32_t mip = 0; mip < view.mips() && out; ++mip) {
                const std::span<const uint8_t> stored = view.surface(layer, face, mip).data<uint8_t>();
                const uint64_t bytes = exactSurfaceBytes(view.mipExtent(mip), info);
                assert(bytes <= stored.size());
                out.write(reinterpret_cast<const char*>(stored.data()), std::streamsize(bytes));
            }
        }
    }
}

} // namespace

static_assert(std::endian::native == std::endian::little, "DDS headers are written as they lie in memory");

bool DDSWriter::canWrite(const hostimg::TextureView& view) {
    return planHeaders(view).has_value();
}

bool DDSWriter::write(const hostimg::TextureView& view, std::ostream& out) {
    const std::optional<DdsHeaders> headers = planHeaders(view);
    if (!headers) {
        return false;
    }
    writeRecord(out, kMagic);
    writeRecord(out, headers->header);
    if (headers->dx10) {
        writeRecord(out, *headers->dx10);
    }
    writeSurfaces(view, out);
    return bool(out);
}

bool writeDdsFile(const hostimg::TextureView& view, const std::filesystem::path& path) {
    return writeDdsFileReporting(view, path).has_value();
}

std::expected<void, std::string> writeDdsFileReporting(const hostimg::TextureView& view,
                                                       const std::filesystem::path& path) {
    if (view.empty()) {
        return std::unexpected(std::string("the texture holds no texels"));
    }
    if (!DDSWriter::canWrite(view)) {
        const std::optional<uint32_t> vk = toVkFormat(view.format()).exact;
        std::string_view name = vk ? vkFormatName(*vk) : std::string_view();
        if (name.starts_with("VK_FORMAT_")) {
            name.remove_prefix(10);
        }
        return std::unexpected(name.empty() || name == "UNDEFINED"
                                   ? fmt::format("its pixel format {} has no DDS equivalent", uint32_t(view.format()))
                                   : fmt::format("its pixel format {} has no DDS equivalent", name));
    }
    bool written = false;
    const AtomicWriteResult result = writeFileAtomically(path, [&](std::ostream& out) {
        written = DDSWriter().write(view, out);
    });
    if (!result) {
        return std::unexpected(result.error.message());
    }
    if (!written) {
        return std::unexpected(std::string("the texture could not be encoded"));
    }
    return {};
}
