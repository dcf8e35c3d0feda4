/*
 * Maps each Format value at compile time to a Descriptor by expanding PIXTYPE_FORMAT_LIST through
 * small layout builders: a Layout that says how the texel or block is stored, and a Kind that says
 * how its channels read. buildInfo derives each field of that value's FormatInfo from its
 * descriptor, apart from apiSupport, which comes from hand-written value ranges. buildTable runs
 * buildInfo over all kFormatCount values into kFormatTable. descriptorOf and infoOf index by the
 * enumeration's integer, so their argument must be below kFormatCount.
 */
#pragma once
// Compile-time description of every format, expanded from FormatList.h, and the
// FormatInfo table derived from it. Samplers and writers read the same
// descriptors, so the conversion of a format follows from the facts its record
// shows.

#include "pixtype/FormatInfo.h"

#include <array>
#include <bit>
#include <cstdint>

namespace pixtype::internal {

// buildInfo turns the kind into isSigned, isNormalized, isScaled, isInteger, isFloat and isSRGB;
// Ufloat counts as float but not signed.
enum class Kind : uint8_t { None, Unorm, Snorm, Uscaled, Sscaled, Uint, Sint, Srgb, Sfloat, Ufloat };

enum class LayoutClass : uint8_t {
    Undefined,
    Packed,       // one little-endian word of 1, 2 or 4 bytes holding bit fields
    Elements,     // equal-sized little-endian elements of 8, 16, 32 or 64 bits
    PackedFloat,  // B10G11R11 or E5B9G9R9 (told apart by the blue field's width)
    DepthStencil, // never read or written
    Compressed,
};

// One channel: its width and its lowest bit in the texel (bits 0 = absent).
struct Field {
    uint8_t bits = 0;
    // The offset is a bit position in the whole texel, hence 16 bits: the fourth element of a
    // 64-bit Elements layout starts at bit 192, past the range of a uint8_t.
    uint16_t offset = 0;
};

struct Layout {
    LayoutClass cls = LayoutClass::Undefined;
    // Bytes per texel, or per block for Compressed layouts; buildInfo copies it to blockByteSize.
    uint8_t bytes = 0;
    // The block extent in texels, left at 1 by 1 by every builder except compressed().
    uint8_t extentX = 1;
    uint8_t extentY = 1;
    uint8_t elementBits = 0; // Elements layouts only
    std::array<Field, 4> fields{};
    bool depth = false;
    bool stencil = false;
    bool packedName = false; // the name ends in _PACKn
    // A channel mask such as kRgb, read by channelMaskOf in place of fields for Compressed layouts
    // only.
    uint32_t compressedChannels = 0;
    Compression compression = Compression::None;
    // Both formats are copied straight into FormatInfo; UNDEFINED where a row gives none.
    Format decompressed = Format::UNDEFINED;
    Format decompressedRgba = Format::UNDEFINED;
};

struct Descriptor {
    Layout layout;
    Kind kind = Kind::None;
};

namespace layouts {

using enum Format;

inline constexpr uint32_t kR = kChannelRed;
inline constexpr uint32_t kRg = kChannelRed | kChannelGreen;
inline constexpr uint32_t kRgb = kChannelRed | kChannelGreen | kChannelBlue;
inline constexpr uint32_t kRgba = kRgb | kChannelAlpha;

constexpr Field f(int bits, int offset) { return Field{uint8_t(bits), uint16_t(offset)}; }
constexpr Field none() { return Field{}; }

constexpr Layout undefinedLayout() { return Layout{}; }

// Every Packed layout sets packedName, which becomes FormatInfo::isPacked. Example: R5G6B5 puts
// red at bits 11-15, green at 5-10 and blue at 0-4 of the 16-bit word.
constexpr Layout packed(int bytes, Field r, Field g, Field b, Field a) {
    Layout l;
    l.cls = LayoutClass::Packed;
    l.bytes = uint8_t(bytes);
    l.fields = {r, g, b, a};
    l.packedName = true;
    return l;
}

// Element positions of red, green, blue, alpha (-1 = absent) among `count` elements.
constexpr Layout elements(int bits, int count, int r, int g, int b, int a) {
    Layout l;
    l.cls = LayoutClass::Elements;
    // Example: elements(16, 3, 0, 1, 2, -1) gives 6 bytes, red, green and blue at bits 0, 16 and
    // 32, and no alpha field.
    l.bytes = uint8_t(bits / 8 * count);
    l.elementBits = uint8_t(bits);
    const int pos[4] = {r, g, b, a};
    for (int c = 0; c < 4; ++c) {
        l.fields[c] = pos[c] < 0 ? Field{} : f(bits, pos[c] * bits);
    }
    return l;
}

constexpr Layout packedFloat(Field r, Field g, Field b) {
    // packed() already sets 4 bytes, the fields and packedName; only the class is replaced.
    Layout l = packed(4, r, g, b, none());
    l.cls = LayoutClass::PackedFloat;
    return l;
}

constexpr Layout depthStencil(int bytes, bool depth, bool stencil, bool packedName) {
    Layout l;
    l.cls = LayoutClass::DepthStencil;
    l.bytes = uint8_t(bytes);
    l.depth = depth;
    l.stencil = stencil;
    l.packedName = packedName;
    return l;
}

// Compressed layouts also set packedName, so every compressed format reports isPacked.
constexpr Layout compressed(Compression c, int bytes, int w, int h, uint32_t channels, Format decompressed,
                            Format rgba) {
    Layout l;
    l.cls = LayoutClass::Compressed;
    l.bytes = uint8_t(bytes);
    l.extentX = uint8_t(w);
    l.extentY = uint8_t(h);
    l.packedName = true;
    l.compressedChannels = channels;
    l.compression = c;
    l.decompressed = decompressed;
    l.decompressedRgba = rgba;
    return l;
}

constexpr Layout bc(int bytes, uint32_t channels, Format to, Format rgba = UNDEFINED) {
    return compressed(Compression::BC, bytes, 4, 4, channels, to, rgba);
}
constexpr Layout etc2(int bytes, uint32_t channels, Format to, Format rgba = UNDEFINED) {
    return compressed(Compression::ETC2, bytes, 4, 4, channels, to, rgba);
}
constexpr Layout eac(int bytes, uint32_t channels, Format to) {
    return compressed(Compression::EAC, bytes, 4, 4, channels, to, UNDEFINED);
}
constexpr Layout astc(int w, int h, bool srgb) {
    // Every ASTC block is 16 bytes with four channels whatever its extent; only the decompressed
    // format depends on srgb.
    return compressed(Compression::ASTC, 16, w, h, kRgba, srgb ? R8G8B8A8_SRGB : R8G8B8A8_UNORM, UNDEFINED);
}
constexpr Layout pvrtc(int blockWidth, Format to) {
    // A PVRTC block is 8 bytes covering blockWidth by 4 texels.
    return compressed(Compression::PVRTC, 8, blockWidth, 4, kRgba, to, UNDEFINED);
}

inline constexpr std::array<Descriptor, kFormatCount> kDescriptors = {{
#define PIXTYPE_DESCRIPTOR(name, layout, kind) Descriptor{layout, Kind::kind},
    PIXTYPE_FORMAT_LIST(PIXTYPE_DESCRIPTOR)
#undef PIXTYPE_DESCRIPTOR
}};

} // namespace layouts

using layouts::kDescriptors;

constexpr const Descriptor& descriptorOf(Format format) { return kDescriptors[uint32_t(format)]; }

// apiSupport by value, as inclusive ranges: 0x7 for the four formats without a
// Vulkan counterpart, 0x8 for the scaled and 64-bit formats, 0xF for those with
// an exact DXGI counterpart, 0xC for all other values 1-196.
struct ValueRange {
    uint32_t first;
    uint32_t last;
};
inline constexpr ValueRange kApiVulkanOnly[] = {{12, 13},  {20, 21},  {27, 28}, {34, 35}, {41, 42},
                                                {48, 49},  {57, 58},  {64, 65}, {70, 71}, {76, 77},
                                                {83, 84},  {90, 91},  {114, 125}};
inline constexpr ValueRange kApiAll[] = {{5, 5},     {9, 11},   {14, 15},   {18, 19},   {22, 23},   {39, 40},
                                         {43, 46},   {52, 52},  {68, 68},   {72, 72},   {74, 75},   {78, 82},
                                         {85, 87},   {95, 96},  {99, 113},  {126, 128}, {130, 130}, {133, 134},
                                         {137, 150}};

// Both ends of each range are inclusive; the ranges are scanned in order until one holds v.
constexpr bool inRanges(uint32_t v, const auto& ranges) {
    for (const ValueRange& r : ranges) {
        if (v >= r.first && v <= r.last) {
            return true;
        }
    }
    return false;
}

// Value 0 and any value past the table give 0; the four single values are tested before the
// ranges, and the first range table before the second, so a value in both would take 0x8.
constexpr uint32_t apiSupportOf(uint32_t v) {
    if (v == 0 || v >= kFormatCount) {
        return 0;
    }
    if (v == 4 || v == 17 || v == 53 || v == 54) {
        return 0x7;
    }
    if (inRanges(v, kApiVulkanOnly)) {
        return 0x8;
    }
    return inRanges(v, kApiAll) ? 0xF : 0xC;
}

// For colour layouts bit c is set when field c is present. Example: B8G8R8 has red, green and blue
// fields, so bits 0, 1 and 2 are set.
constexpr uint32_t channelMaskOf(const Layout& l) {
    switch (l.cls) {
    case LayoutClass::Compressed:
        return l.compressedChannels;
    case LayoutClass::DepthStencil:
        return (l.depth ? kChannelDepth : 0u) | (l.stencil ? kChannelStencil : 0u);
    default: {
        uint32_t mask = 0;
        for (int c = 0; c < 4; ++c) {
            mask |= l.fields[c].bits != 0 ? 1u << c : 0u;
        }
        return mask;
    }
    }
}

constexpr FormatInfo buildInfo(uint32_t value) {
    FormatInfo info;
    const Descriptor& d = kDescriptors[value];
    const Layout& l = d.layout;
    // UNDEFINED keeps every field of a default FormatInfo.
    if (l.cls == LayoutClass::Undefined) {
        return info;
    }
    const bool colour = l.cls == LayoutClass::Packed || l.cls == LayoutClass::Elements ||
                        l.cls == LayoutClass::PackedFloat;
    const uint32_t texels = uint32_t(l.extentX) * l.extentY;
    // Sample elements are 8 bytes only for 64-bit element formats and 4 bytes otherwise, whatever
    // a channel's real width. Example: R8G8B8_UNORM has 3 components, so a narrow texel is 12
    // bytes and a wide one 16.
    const uint32_t elementBytes = l.elementBits == 64 ? 8 : 4;

    info.blockByteSize = l.bytes;
    info.blockExtent = {l.extentX, l.extentY, 1};
    info.channelMask = channelMaskOf(l);
    // For depth-stencil layouts this counts the depth and stencil bits, so D24_UNORM_S8_UINT has 2
    // components.
    info.componentCount = uint32_t(std::popcount(info.channelMask));
    info.narrowTexelByteSize = info.componentCount * elementBytes;
    info.narrowBlockByteSize = info.narrowTexelByteSize * texels;
    info.wideTexelByteSize = 4 * elementBytes;
    info.wideBlockByteSize = info.wideTexelByteSize * texels;

    info.hasAlpha = (info.channelMask & kChannelAlpha) != 0;
    info.isSigned = d.kind == Kind::Snorm || d.kind == Kind::Sscaled || d.kind == Kind::Sint ||
                    d.kind == Kind::Sfloat;
    info.isNormalized = d.kind == Kind::Unorm || d.kind == Kind::Snorm || d.kind == Kind::Srgb;
    info.isScaled = d.kind == Kind::Uscaled || d.kind == Kind::Sscaled;
    // A combined depth-stencil format describes its depth part, which is never integer.
    info.isInteger = (d.kind == Kind::Uint || d.kind == Kind::Sint) && !(l.depth && l.stencil);
    info.isFloat = d.kind == Kind::Sfloat || d.kind == Kind::Ufloat;
    info.isSRGB = d.kind == Kind::Srgb;
    info.isPacked = l.packedName;
    info.isDepth = l.depth;
    info.isStencil = l.stencil;

    info.compression = l.compression;
    info.decompressedFormat = l.decompressed;
    info.decompressedRgbaFormat = l.decompressedRgba;
    info.apiSupport = apiSupportOf(value);

    // Channel masks are filled only for colour layouts of at most 4 bytes. ones is built in 64
    // bits so that a 32-bit field does not shift out of range: R32_UINT gets mask 0xFFFFFFFF, and
    // the 2-bit alpha at offset 30 of A2R10G10B10 gets 0xC0000000.
    if (colour && l.bytes <= 4) {
        for (int c = 0; c < 4; ++c) {
            const Field field = l.fields[c];
            if (field.bits != 0) {
                const uint64_t ones = (uint64_t(1) << field.bits) - 1;
                info.channels[c] = {uint32_t(ones << field.offset), field.bits, uint8_t(field.offset)};
            }
        }
    }
    if (l.cls == LayoutClass::Elements) {
        for (int c = 0; c < 4; ++c) {
            if (l.fields[c].bits != 0) {
                // The element index of the channel. Example: B8G8R8 red sits at offset 16, so 16 /
                // 8 gives element 2.
                info.channelElement[c] = uint8_t(l.fields[c].offset / l.elementBits);
            }
        }
    }
    // Writers exist only for colour layouts; samplers also for compressed formats except PVRTC,
    // which matches the PVRTC samplers decoding nothing.
    info.hasWriter = colour;
    info.hasSampler = colour || (l.cls == LayoutClass::Compressed && l.compression != Compression::PVRTC);
    info.isCompressed = l.cls == LayoutClass::Compressed;
    return info;
}

constexpr std::array<FormatInfo, kFormatCount> buildTable() {
    std::array<FormatInfo, kFormatCount> table{};
    for (uint32_t v = 0; v < kFormatCount; ++v) {
        table[v] = buildInfo(v);
    }
    return table;
}

// Evaluated at compile time, so infoOf is a constant expression that templates such as
// CompressedTraits can use for their sizes.
inline constexpr std::array<FormatInfo, kFormatCount> kFormatTable = buildTable();

constexpr const FormatInfo& infoOf(Format format) { return kFormatTable[uint32_t(format)]; }

} // namespace pixtype::internal
