/*
 * Translates a pixel format into an OpenGL sized internal format, transfer format and component
 * type, plus a four-entry swizzle. toGlFormat bounds-checks the value and asks mappingOf, which
 * tries a set of one-off cases, then the block-compressed range, then runs of formats that differ
 * only in channel kind, and last the two packed 10-10-10-2 ranges. The run and packed paths derive
 * the kind from pixelFormatInfo and take GL enumerants from per-width tables indexed by channel
 * count. Each Mapping carries an exact flag, and toGlFormat files it as exact or fallback by that
 * flag.
 */
#include "vandril/image/GlFormat.h"

namespace pixtype {

namespace {

// OpenGL enumerant values, from the OpenGL 4.6 and extension registries.
enum : uint32_t {
    GL_BYTE = 0x1400, GL_UNSIGNED_BYTE = 0x1401, GL_SHORT = 0x1402, GL_UNSIGNED_SHORT = 0x1403, GL_INT = 0x1404,
    GL_UNSIGNED_INT = 0x1405, GL_FLOAT = 0x1406, GL_HALF_FLOAT = 0x140B,
    GL_UNSIGNED_SHORT_4_4_4_4 = 0x8033, GL_UNSIGNED_SHORT_5_5_5_1 = 0x8034, GL_UNSIGNED_SHORT_5_6_5 = 0x8363,
    GL_UNSIGNED_SHORT_4_4_4_4_REV = 0x8365, GL_UNSIGNED_SHORT_1_5_5_5_REV = 0x8366,
    GL_UNSIGNED_INT_8_8_8_8_REV = 0x8367, GL_UNSIGNED_INT_2_10_10_10_REV = 0x8368,
    GL_INT_2_10_10_10_REV = 0x8D9F, GL_UNSIGNED_INT_10F_11F_11F_REV = 0x8C3B, GL_UNSIGNED_INT_5_9_9_9_REV = 0x8C3E,
    GL_UNSIGNED_INT_24_8 = 0x84FA, GL_FLOAT_32_UNSIGNED_INT_24_8_REV = 0x8DAD,

    GL_STENCIL_INDEX = 0x1901, GL_DEPTH_COMPONENT = 0x1902, GL_RED = 0x1903, GL_RGB = 0x1907, GL_RGBA = 0x1908,
    GL_RG = 0x8227, GL_BGR = 0x80E0, GL_BGRA = 0x80E1, GL_DEPTH_STENCIL = 0x84F9,
    GL_RED_INTEGER = 0x8D94, GL_RG_INTEGER = 0x8228, GL_RGB_INTEGER = 0x8D98, GL_RGBA_INTEGER = 0x8D99,
    GL_BGR_INTEGER = 0x8D9A, GL_BGRA_INTEGER = 0x8D9B,

    GL_RGB4 = 0x804F, GL_RGBA4 = 0x8056, GL_RGB5_A1 = 0x8057, GL_RGB565 = 0x8D62, GL_RGB10_A2 = 0x8059,
    GL_RGB10_A2UI = 0x906F, GL_R11F_G11F_B10F = 0x8C3A, GL_RGB9_E5 = 0x8C3D,
    GL_R8 = 0x8229, GL_RG8 = 0x822B, GL_RGB8 = 0x8051, GL_RGBA8 = 0x8058,
    GL_R16 = 0x822A, GL_RG16 = 0x822C, GL_RGB16 = 0x8054, GL_RGBA16 = 0x805B,
    GL_R8_SNORM = 0x8F94, GL_RG8_SNORM = 0x8F95, GL_RGB8_SNORM = 0x8F96, GL_RGBA8_SNORM = 0x8F97,
    GL_R16_SNORM = 0x8F98, GL_RG16_SNORM = 0x8F99, GL_RGB16_SNORM = 0x8F9A, GL_RGBA16_SNORM = 0x8F9B,
    GL_R8UI = 0x8232, GL_RG8UI = 0x8238, GL_RGB8UI = 0x8D7D, GL_RGBA8UI = 0x8D7C,
    GL_R8I = 0x8231, GL_RG8I = 0x8237, GL_RGB8I = 0x8D8F, GL_RGBA8I = 0x8D8E,
    GL_R16UI = 0x8234, GL_RG16UI = 0x823A, GL_RGB16UI = 0x8D77, GL_RGBA16UI = 0x8D76,
    GL_R16I = 0x8233, GL_RG16I = 0x8239, GL_RGB16I = 0x8D89, GL_RGBA16I = 0x8D88,
    GL_R32UI = 0x8236, GL_RG32UI = 0x823C, GL_RGB32UI = 0x8D71, GL_RGBA32UI = 0x8D70,
    GL_R32I = 0x8235, GL_RG32I = 0x823B, GL_RGB32I = 0x8D83, GL_RGBA32I = 0x8D82,
    GL_R16F = 0x822D, GL_RG16F = 0x822F, GL_RGB16F = 0x881B, GL_RGBA16F = 0x881A,
    GL_R32F = 0x822E, GL_RG32F = 0x8230, GL_RGB32F = 0x8815, GL_RGBA32F = 0x8814,
    GL_SR8_EXT = 0x8FBD, GL_SRGB8 = 0x8C41, GL_SRGB8_ALPHA8 = 0x8C43,
    GL_DEPTH_COMPONENT16 = 0x81A5, GL_DEPTH_COMPONENT24 = 0x81A6, GL_DEPTH_COMPONENT32F = 0x8CAC,
    GL_STENCIL_INDEX8 = 0x8D48, GL_DEPTH24_STENCIL8 = 0x88F0, GL_DEPTH32F_STENCIL8 = 0x8CAD,
};

enum class Kind { Unorm, Snorm, Uscaled, Sscaled, Uint, Sint, Srgb, Sfloat };
enum class Order { R, RG, RGB, BGR, RGBA, BGRA, ABGR };

// One candidate GL format. exact is false where the GL format only approximates the source format,
// and toGlFormat then reports it as a fallback only.
struct Mapping {
    GlFormat gl;
    bool exact = true;
};

// The flags are tested in a fixed order, so sRGB outranks float, float outranks scaled, and scaled
// outranks integer. A format with none of these is normalized, signed or unsigned by isSigned.
Kind kindOf(const FormatInfo& info) {
    if (info.isSRGB) {
        return Kind::Srgb;
    }
    if (info.isFloat) {
        return Kind::Sfloat;
    }
    if (info.isScaled) {
        return info.isSigned ? Kind::Sscaled : Kind::Uscaled;
    }
    if (info.isInteger) {
        return info.isSigned ? Kind::Sint : Kind::Uint;
    }
    return info.isSigned ? Kind::Snorm : Kind::Unorm;
}

int channelCount(Order o) {
    switch (o) {
    case Order::R: return 1;
    case Order::RG: return 2;
    case Order::RGB: case Order::BGR: return 3;
    default: return 4;
    }
}

// Both arrays are indexed by the Order value, so their entries must follow the enum's declaration
// order. ABGR takes the RGBA transfer format, and regular pairs it with the reversed packed
// 8_8_8_8 type.
uint32_t transferFormat(Order o, bool integer) {
    constexpr uint32_t plain[] = {GL_RED, GL_RG, GL_RGB, GL_BGR, GL_RGBA, GL_BGRA, GL_RGBA};
    constexpr uint32_t asInteger[] = {GL_RED_INTEGER, GL_RG_INTEGER, GL_RGB_INTEGER, GL_BGR_INTEGER,
                                      GL_RGBA_INTEGER, GL_BGRA_INTEGER, GL_RGBA_INTEGER};
    return (integer ? asInteger : plain)[int(o)];
}

// Sized internal formats by channel count (1-4), for each channel width and kind.
constexpr uint32_t kUnorm8[] = {GL_R8, GL_RG8, GL_RGB8, GL_RGBA8};
constexpr uint32_t kSnorm8[] = {GL_R8_SNORM, GL_RG8_SNORM, GL_RGB8_SNORM, GL_RGBA8_SNORM};
constexpr uint32_t kUint8[] = {GL_R8UI, GL_RG8UI, GL_RGB8UI, GL_RGBA8UI};
constexpr uint32_t kSint8[] = {GL_R8I, GL_RG8I, GL_RGB8I, GL_RGBA8I};
// Slot 1 holds the plain GL_RG8, since there is no two-channel sRGB entry in this table; regular
// therefore marks R8G8_SRGB as inexact.
constexpr uint32_t kSrgb8[] = {GL_SR8_EXT, GL_RG8, GL_SRGB8, GL_SRGB8_ALPHA8};
constexpr uint32_t kUnorm16[] = {GL_R16, GL_RG16, GL_RGB16, GL_RGBA16};
constexpr uint32_t kSnorm16[] = {GL_R16_SNORM, GL_RG16_SNORM, GL_RGB16_SNORM, GL_RGBA16_SNORM};
constexpr uint32_t kUint16[] = {GL_R16UI, GL_RG16UI, GL_RGB16UI, GL_RGBA16UI};
constexpr uint32_t kSint16[] = {GL_R16I, GL_RG16I, GL_RGB16I, GL_RGBA16I};
constexpr uint32_t kFloat16[] = {GL_R16F, GL_RG16F, GL_RGB16F, GL_RGBA16F};
constexpr uint32_t kUint32[] = {GL_R32UI, GL_RG32UI, GL_RGB32UI, GL_RGBA32UI};
constexpr uint32_t kSint32[] = {GL_R32I, GL_RG32I, GL_RGB32I, GL_RGBA32I};
constexpr uint32_t kFloat32[] = {GL_R32F, GL_RG32F, GL_RGB32F, GL_RGBA32F};

// Picks the table by width and kind, and the entry by channel count minus one. For example, 16
// bits, Sfloat and 4 channels give index 3 of kFloat16, which is GL_RGBA16F. Scaled kinds share
// the integer tables, and any other 8-bit kind, Srgb included, falls to kSrgb8.
uint32_t internalFormat(int bits, Kind kind, int channels) {
    const int i = channels - 1;
    switch (bits) {
    case 8:
        switch (kind) {
        case Kind::Unorm: return kUnorm8[i];
        case Kind::Snorm: return kSnorm8[i];
        case Kind::Uint: case Kind::Uscaled: return kUint8[i];
        case Kind::Sint: case Kind::Sscaled: return kSint8[i];
        default: return kSrgb8[i];
        }
    case 16:
        switch (kind) {
        case Kind::Unorm: return kUnorm16[i];
        case Kind::Snorm: return kSnorm16[i];
        case Kind::Uint: case Kind::Uscaled: return kUint16[i];
        case Kind::Sint: case Kind::Sscaled: return kSint16[i];
        default: return kFloat16[i];
        }
    // Every width other than 8 and 16 uses the 32-bit tables. There, only Uint and Sint get
    // integer formats and every other kind gets a float format.
    default:
        switch (kind) {
        case Kind::Uint: return kUint32[i];
        case Kind::Sint: return kSint32[i];
        default: return kFloat32[i];
        }
    }
}

// Snorm, Sscaled and Sint pick the signed GL types. Sfloat is singled out only at 16 and 32 bits,
// as half and full float, so an 8-bit Srgb kind gets GL_UNSIGNED_BYTE.
uint32_t channelType(int bits, Kind kind) {
    const bool isSigned = kind == Kind::Snorm || kind == Kind::Sscaled || kind == Kind::Sint;
    switch (bits) {
    case 8: return isSigned ? GL_BYTE : GL_UNSIGNED_BYTE;
    case 16: return kind == Kind::Sfloat ? GL_HALF_FLOAT : isSigned ? GL_SHORT : GL_UNSIGNED_SHORT;
    default: return kind == Kind::Sfloat ? GL_FLOAT : isSigned ? GL_INT : GL_UNSIGNED_INT;
    }
}

// The formats with one channel width, ordered channels and the usual kinds.
Mapping regular(Format format, Order order, int bits) {
    const Kind kind = kindOf(pixelFormatInfo(format));
    const int channels = channelCount(order);
    Mapping m;
    m.gl.internalFormat = internalFormat(bits, kind, channels);
    // Only Uint and Sint select the _INTEGER transfer formats. Uscaled and Sscaled keep the plain
    // ones although their internal formats come from the integer tables.
    m.gl.format = transferFormat(order, kind == Kind::Uint || kind == Kind::Sint);
    // ABGR appears only in an 8-bit run, whose 32-bit packed layout the reversed 8_8_8_8 type
    // describes in place of the per-byte type.
    m.gl.type = order == Order::ABGR ? GL_UNSIGNED_INT_8_8_8_8_REV : channelType(bits, kind);
    // Scaled kinds and R8G8_SRGB end up as fallbacks rather than exact mappings.
    m.exact = kind != Kind::Uscaled && kind != Kind::Sscaled && format != Format::R8G8_SRGB;
    return m;
}

// redFirst picks the RGBA over the BGRA transfer order: mappingOf passes true for the A2B10G10R10
// range and false for A2R10G10B10.
Mapping packed2101010(Format format, bool redFirst) {
    const Kind kind = kindOf(pixelFormatInfo(format));
    const bool isSigned = kind == Kind::Snorm || kind == Kind::Sscaled || kind == Kind::Sint;
    const bool integer = kind == Kind::Uint || kind == Kind::Sint;
    Mapping m;
    // Only the normalized kinds get GL_RGB10_A2. Uint, Sint and both scaled kinds share
    // GL_RGB10_A2UI, with the scaled ones marked inexact below.
    m.gl.internalFormat = kind == Kind::Unorm || kind == Kind::Snorm ? GL_RGB10_A2 : GL_RGB10_A2UI;
    m.gl.format = redFirst ? (integer ? GL_RGBA_INTEGER : GL_RGBA) : (integer ? GL_BGRA_INTEGER : GL_BGRA);
    // Signed kinds take the signed packed type, so an Snorm format pairs GL_RGB10_A2 with
    // GL_INT_2_10_10_10_REV.
    m.gl.type = isSigned ? GL_INT_2_10_10_10_REV : GL_UNSIGNED_INT_2_10_10_10_REV;
    m.exact = kind != Kind::Uscaled && kind != Kind::Sscaled;
    return m;
}

// Wraps one fixed triple as an exact mapping. The default swizzle lists red, green, blue and alpha
// each in its own slot.
Mapping single(uint32_t internal, uint32_t format, uint32_t type,
               std::array<uint32_t, 4> swizzle = {kGlRed, kGlGreen, kGlBlue, kGlAlpha}) {
    return Mapping{GlFormat{internal, format, type, swizzle}, true};
}

// Block-compressed formats 135-196 in order; ASTC and PVRTC are filled by rule.
constexpr uint32_t kCompressed[] = {
    0x83F0, 0x8C4C, 0x83F1, 0x8C4D, 0x83F2, 0x8C4E, 0x83F3, 0x8C4F,         // BC1 RGB, BC1 RGBA, BC2, BC3
    0x8DBB, 0x8DBC, 0x8DBD, 0x8DBE, 0x8E8F, 0x8E8E, 0x8E8C, 0x8E8D,         // BC4, BC5, BC6H, BC7
    0x9274, 0x9275, 0x9276, 0x9277, 0x9278, 0x9279, 0x9270, 0x9271, 0x9272, 0x9273, // ETC2, EAC
};
constexpr uint32_t kPvrtc[] = {0x8C03, 0x8C02, 0x9137, 0x9138, 0x8A56, 0x8A57, 0x93F0, 0x93F1};

// Maps a compressed format by its offset. Formats before the first ASTC one index kCompressed from
// BC1, those before the first PVRTC one are computed, and the rest index kPvrtc. The transfer
// format and type are left at 0.
std::optional<Mapping> compressed(uint32_t value) {
    constexpr uint32_t first = uint32_t(Format::BC1_RGB_UNORM_BLOCK);
    constexpr uint32_t firstAstc = uint32_t(Format::ASTC_4x4_UNORM_BLOCK);
    constexpr uint32_t firstPvrtc = uint32_t(Format::PVRTC1_2BPP_UNORM_BLOCK_IMG);
    if (value < firstAstc) {
        return single(kCompressed[value - first], 0, 0);
    }
    if (value < firstPvrtc) {
        // ASTC pairs (unorm, sRGB) in block-size order k: 0x93B0 + k and 0x93D0 + k.
        const uint32_t k = (value - firstAstc) / 2;
        // For example, the fourth ASTC format is at offset 3, so k is 1 and the odd offset picks
        // the sRGB base, giving 0x93D1.
        return single(((value - firstAstc) % 2 == 0 ? 0x93B0 : 0x93D0) + k, 0, 0);
    }
    // mappingOf passes only values from BC1_RGB_UNORM_BLOCK to PVRTC2_4BPP_SRGB_BLOCK_IMG, so this
    // branch receives the tail of that range.
    return single(kPvrtc[value - firstPvrtc], 0, 0);
}
// Fails the build unless kCompressed has exactly one entry per format from BC1_RGB_UNORM_BLOCK up
// to the first ASTC format, which keeps value - first inside the table.
static_assert(std::size(kCompressed) == uint32_t(Format::ASTC_4x4_UNORM_BLOCK) - uint32_t(Format::BC1_RGB_UNORM_BLOCK));

std::optional<Mapping> special(Format f) {
    switch (f) {
    // R4G4 is mapped to the three-channel GL_RGB4 and marked inexact, so it only appears as a
    // fallback.
    case Format::R4G4_UNORM_PACK8: return Mapping{GlFormat{GL_RGB4, GL_RGB, GL_UNSIGNED_SHORT}, false};
    case Format::R4G4B4A4_UNORM_PACK16: return single(GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
    case Format::B4G4R4A4_UNORM_PACK16: return single(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4);
    case Format::A4R4G4B4_UNORM_PACK16: return single(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV);
    case Format::R5G6B5_UNORM_PACK16: return single(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
    case Format::B5G6R5_UNORM_PACK16: return single(GL_RGB565, GL_BGR, GL_UNSIGNED_SHORT_5_6_5);
    case Format::R5G5B5A1_UNORM_PACK16: return single(GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1);
    case Format::B5G5R5A1_UNORM_PACK16: return single(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_5_5_5_1);
    case Format::A1R5G5B5_UNORM_PACK16: return single(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV);
    // The single alpha channel is stored in red. The swizzle shows zero in the colour channels and
    // the stored red as alpha.
    case Format::A8_UNORM: return single(GL_R8, GL_RED, GL_UNSIGNED_BYTE, {kGlZero, kGlZero, kGlZero, kGlRed});
    // The X byte is uploaded into alpha, but the swizzle replaces alpha with one, so that byte
    // never shows.
    case Format::B8G8R8X8_UNORM: return single(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {kGlRed, kGlGreen, kGlBlue, kGlOne});
    case Format::B8G8R8X8_SRGB:
        return single(GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, {kGlRed, kGlGreen, kGlBlue, kGlOne});
    case Format::B10G11R11_UFLOAT_PACK32: return single(GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV);
    case Format::E5B9G9R9_UFLOAT_PACK32: return single(GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV);
    case Format::D16_UNORM: return single(GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT);
    case Format::X8_D24_UNORM_PACK32: return single(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT_24_8);
    case Format::D32_SFLOAT: return single(GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT);
    case Format::S8_UINT: return single(GL_STENCIL_INDEX8, 0x1802 /* GL_STENCIL */, GL_UNSIGNED_BYTE);
    case Format::D24_UNORM_S8_UINT: return single(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
    case Format::D32_SFLOAT_S8_UINT:
        return single(GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV);
    default: return std::nullopt;
    }
}

// Special cases come first, so an entry there wins over any range below that contains the same
// value. After them, the compressed range, the uniform runs and the packed ranges are tried in
// that order.
std::optional<Mapping> mappingOf(Format f) {
    const uint32_t v = uint32_t(f);
    // Ranges are inclusive at both ends and rely on each range's formats being contiguous in the
    // enumeration.
    const auto in = [v](Format first, Format last) { return v >= uint32_t(first) && v <= uint32_t(last); };
    if (auto m = special(f)) {
        return m;
    }
    if (in(Format::BC1_RGB_UNORM_BLOCK, Format::PVRTC2_4BPP_SRGB_BLOCK_IMG)) {
        return compressed(v);
    }
    struct Run {
        Format first, last;
        Order order;
        int bits;
    };
    // Each row spans every kind of one channel layout and width. For example, the first 16-bit row
    // covers R16_UNORM through R16_SFLOAT, and regular derives each member's kind from
    // pixelFormatInfo.
    constexpr Run runs[] = {
        {Format::R8_UNORM, Format::R8_SRGB, Order::R, 8},
        {Format::R8G8_UNORM, Format::R8G8_SRGB, Order::RG, 8},
        {Format::R8G8B8_UNORM, Format::R8G8B8_SRGB, Order::RGB, 8},
        {Format::B8G8R8_UNORM, Format::B8G8R8_SRGB, Order::BGR, 8},
        {Format::R8G8B8A8_UNORM, Format::R8G8B8A8_SRGB, Order::RGBA, 8},
        {Format::B8G8R8A8_UNORM, Format::B8G8R8A8_SRGB, Order::BGRA, 8},
        {Format::A8B8G8R8_UNORM_PACK32, Format::A8B8G8R8_SRGB_PACK32, Order::ABGR, 8},
        {Format::R16_UNORM, Format::R16_SFLOAT, Order::R, 16},
        {Format::R16G16_UNORM, Format::R16G16_SFLOAT, Order::RG, 16},
        {Format::R16G16B16_UNORM, Format::R16G16B16_SFLOAT, Order::RGB, 16},
        {Format::R16G16B16A16_UNORM, Format::R16G16B16A16_SFLOAT, Order::RGBA, 16},
        {Format::R32_UINT, Format::R32_SFLOAT, Order::R, 32},
        {Format::R32G32_UINT, Format::R32G32_SFLOAT, Order::RG, 32},
        {Format::R32G32B32_UINT, Format::R32G32B32_SFLOAT, Order::RGB, 32},
        {Format::R32G32B32A32_UINT, Format::R32G32B32A32_SFLOAT, Order::RGBA, 32},
    };
    for (const Run& run : runs) {
        if (in(run.first, run.last)) {
            return regular(f, run.order, run.bits);
        }
    }
    if (in(Format::A2R10G10B10_UNORM_PACK32, Format::A2R10G10B10_SINT_PACK32)) {
        return packed2101010(f, false);
    }
    if (in(Format::A2B10G10R10_UNORM_PACK32, Format::A2B10G10R10_SINT_PACK32)) {
        return packed2101010(f, true);
    }
    return std::nullopt; // undefined, 64-bit channels, D16_UNORM_S8_UINT
}

} // namespace

GlFormatMapping toGlFormat(Format format) {
    GlFormatMapping result;
    // Values at or past kFormatCount return the untouched default result without reaching the
    // lookups.
    if (uint32_t(format) >= kFormatCount) {
        return result;
    }
    // A found mapping fills exactly one side: exact ones go to result.exact and inexact ones to
    // result.fallback.
    if (const std::optional<Mapping> m = mappingOf(format)) {
        (m->exact ? result.exact : result.fallback) = m->gl;
    }
    return result;
}

} // namespace pixtype
