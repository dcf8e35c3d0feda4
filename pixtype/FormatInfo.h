#pragma once
// The 197 pixel formats of the library and the constant record that describes
// each: block size and extent, channels and where they lie, the kind of number
// each channel is, compression family, and whether a sampler and a writer exist.
// Records are read-only and may be read from any thread.

#include "pixtype/internal/FormatList.h"

#include <array>
#include <cstdint>

namespace pixtype {

// Named like the Vulkan formats without the "VK_FORMAT_" prefix; values 0-196,
// crossing every boundary (the plug-in's included) as a 32-bit value.
enum class Format : uint32_t {
#define PIXTYPE_ENUMERATOR(name, layout, kind) name,
    PIXTYPE_FORMAT_LIST(PIXTYPE_ENUMERATOR)
#undef PIXTYPE_ENUMERATOR
};

inline constexpr uint32_t kFormatCount = 197;
static_assert(uint32_t(Format::PVRTC2_4BPP_SRGB_BLOCK_IMG) + 1 == kFormatCount);

enum class Compression : uint32_t { None = 0, ASTC = 1, BC = 2, EAC = 3, ETC2 = 4, PVRTC = 5 };

// Bits of FormatInfo::apiSupport. Bits 0 and 1 (the two Direct3D versions) are always set together.
enum ApiSupportBits : uint32_t {
    kApiDirect3D11 = 0x1,
    kApiDirect3D12 = 0x2,
    kApiOpenGL = 0x4,
    kApiVulkan = 0x8,
};

// Bits of FormatInfo::channelMask.
enum ChannelBits : uint32_t {
    kChannelRed = 0x1,
    kChannelGreen = 0x2,
    kChannelBlue = 0x4,
    kChannelAlpha = 0x8,
    kChannelDepth = 0x10,
    kChannelStencil = 0x20,
};

struct Extent3D {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t z = 0;
    friend constexpr bool operator==(const Extent3D&, const Extent3D&) = default;
};

// Where one channel lies in a texel read as one little-endian integer of
// blockByteSize bytes. All zero when the channel is absent or the texel is
// wider than 4 bytes.
struct ChannelInfo {
    uint32_t mask = 0;
    uint8_t bitCount = 0;
    uint8_t bitOffset = 0;
    friend constexpr bool operator==(const ChannelInfo&, const ChannelInfo&) = default;
};

inline constexpr uint8_t kNoElement = 0xFF;

struct FormatInfo {
    uint32_t blockByteSize = 0;    // bytes of one block (one texel when uncompressed)
    Extent3D blockExtent;          // texels covered by one block
    uint32_t componentCount = 0;   // channels of channelMask
    uint32_t narrowTexelByteSize = 0;
    uint32_t narrowBlockByteSize = 0;
    uint32_t wideTexelByteSize = 0;
    uint32_t wideBlockByteSize = 0;
    bool hasAlpha = false;
    bool isSigned = false;     // SNORM, SSCALED, SINT, SFLOAT
    bool isNormalized = false; // UNORM, SNORM, SRGB
    bool isScaled = false;     // USCALED, SSCALED
    bool isInteger = false;    // UINT, SINT
    bool isFloat = false;      // SFLOAT, UFLOAT
    bool isSRGB = false;
    bool isPacked = false; // name ends in _PACK8/16/32, or block-compressed
    bool isDepth = false;
    bool isStencil = false;
    Compression compression = Compression::None;
    Format decompressedFormat = Format::UNDEFINED;     // what a compressed format decodes to
    Format decompressedRgbaFormat = Format::UNDEFINED; // four-channel alternative of a three-channel one
    uint32_t apiSupport = 0;                           // ApiSupportBits
    uint32_t channelMask = 0;                          // ChannelBits
    std::array<ChannelInfo, 4> channels{};             // red, green, blue, alpha
    // Element index of red, green, blue, alpha in a texel of equal-sized
    // elements (non-packed uncompressed colour formats); kNoElement otherwise.
    std::array<uint8_t, 4> channelElement{kNoElement, kNoElement, kNoElement, kNoElement};
    bool hasWriter = false;
    bool hasSampler = false;
    bool isCompressed = false;
};

// The record of a format. 0, every value above 196 and every negative value
// (taken as unsigned) give the default record: all zero or false, channelElement
// all kNoElement. The reference stays valid for the life of the program.
const FormatInfo& pixelFormatInfo(Format format);

} // namespace pixtype
