#include "vandril/image/DxgiFormat.h"

#include <array>

namespace pixtype {

namespace {

using P = Format;
using D = dxgi::Format;

struct DxgiRow {
    D exact = D::UNKNOWN; // UNKNOWN: none (no pixel format maps exactly to UNKNOWN)
    D fallback = D::UNKNOWN;
};

using DxgiTable = std::array<DxgiRow, kFormatCount>;

constexpr void setExact(DxgiTable& t, P p, D d) { t[uint32_t(p)].exact = d; }
constexpr void setFallback(DxgiTable& t, P p, D d) { t[uint32_t(p)].fallback = d; }

// The runs of consecutive pixel formats whose exact equivalents are listed in order.
constexpr void setExactRun(DxgiTable& t, P first, std::initializer_list<D> ds) {
    uint32_t p = uint32_t(first);
    for (D d : ds) {
        t[p++].exact = d;
    }
}
constexpr void setFallbackRun(DxgiTable& t, P first, std::initializer_list<D> ds) {
    uint32_t p = uint32_t(first);
    for (D d : ds) {
        t[p++].fallback = d;
    }
}

constexpr void fillExact(DxgiTable& t) {
    setExact(t, P::A4R4G4B4_UNORM_PACK16, D::B4G4R4A4_UNORM);
    setExact(t, P::R5G6B5_UNORM_PACK16, D::B5G6R5_UNORM);
    setExact(t, P::A1R5G5B5_UNORM_PACK16, D::B5G5R5A1_UNORM);
    setExactRun(t, P::R8_UNORM, {D::R8_UNORM, D::R8_SNORM});
    setExactRun(t, P::R8_UINT, {D::R8_UINT, D::R8_SINT});
    setExact(t, P::A8_UNORM, D::A8_UNORM);
    setExactRun(t, P::R8G8_UNORM, {D::R8G8_UNORM, D::R8G8_SNORM});
    setExactRun(t, P::R8G8_UINT, {D::R8G8_UINT, D::R8G8_SINT});
    setExactRun(t, P::R8G8B8A8_UNORM, {D::R8G8B8A8_UNORM, D::R8G8B8A8_SNORM});
    setExactRun(t, P::R8G8B8A8_UINT, {D::R8G8B8A8_UINT, D::R8G8B8A8_SINT, D::R8G8B8A8_UNORM_SRGB});
    setExact(t, P::B8G8R8A8_UNORM, D::B8G8R8A8_UNORM);
    setExactRun(t, P::B8G8R8A8_SRGB, {D::B8G8R8A8_UNORM_SRGB, D::B8G8R8X8_UNORM, D::B8G8R8X8_UNORM_SRGB});
    setExact(t, P::A2B10G10R10_UNORM_PACK32, D::R10G10B10A2_UNORM);
    setExact(t, P::A2B10G10R10_UINT_PACK32, D::R10G10B10A2_UINT);
    setExactRun(t, P::R16_UNORM, {D::R16_UNORM, D::R16_SNORM});
    setExactRun(t, P::R16_UINT, {D::R16_UINT, D::R16_SINT, D::R16_FLOAT});
    setExactRun(t, P::R16G16_UNORM, {D::R16G16_UNORM, D::R16G16_SNORM});
    setExactRun(t, P::R16G16_UINT, {D::R16G16_UINT, D::R16G16_SINT, D::R16G16_FLOAT});
    setExactRun(t, P::R16G16B16A16_UNORM, {D::R16G16B16A16_UNORM, D::R16G16B16A16_SNORM});
    setExactRun(t, P::R16G16B16A16_UINT, {D::R16G16B16A16_UINT, D::R16G16B16A16_SINT, D::R16G16B16A16_FLOAT});
    setExactRun(t, P::R32_UINT,
                {D::R32_UINT, D::R32_SINT, D::R32_FLOAT, D::R32G32_UINT, D::R32G32_SINT, D::R32G32_FLOAT,
                 D::R32G32B32_UINT, D::R32G32B32_SINT, D::R32G32B32_FLOAT, D::R32G32B32A32_UINT,
                 D::R32G32B32A32_SINT, D::R32G32B32A32_FLOAT});
    setExactRun(t, P::B10G11R11_UFLOAT_PACK32, {D::R11G11B10_FLOAT, D::R9G9B9E5_SHAREDEXP, D::D16_UNORM});
    setExact(t, P::D32_SFLOAT, D::D32_FLOAT);
    setExactRun(t, P::D24_UNORM_S8_UINT, {D::D24_UNORM_S8_UINT, D::D32_FLOAT_S8X24_UINT});
    setExactRun(t, P::BC1_RGBA_UNORM_BLOCK,
                {D::BC1_UNORM, D::BC1_UNORM_SRGB, D::BC2_UNORM, D::BC2_UNORM_SRGB, D::BC3_UNORM,
                 D::BC3_UNORM_SRGB, D::BC4_UNORM, D::BC4_SNORM, D::BC5_UNORM, D::BC5_SNORM, D::BC6H_UF16,
                 D::BC6H_SF16, D::BC7_UNORM, D::BC7_UNORM_SRGB});
}

constexpr void fillFallback(DxgiTable& t) {
    setFallbackRun(t, P::R4G4_UNORM_PACK8, {D::B4G4R4A4_UNORM, D::B4G4R4A4_UNORM, D::B4G4R4A4_UNORM});
    setFallback(t, P::B5G6R5_UNORM_PACK16, D::B5G6R5_UNORM);
    setFallbackRun(t, P::R5G5B5A1_UNORM_PACK16, {D::B5G5R5A1_UNORM, D::B5G5R5A1_UNORM});
    // Scaled integers widen to the integer format of the same channels.
    setFallbackRun(t, P::R8_USCALED, {D::R8_UINT, D::R8_SINT});
    setFallback(t, P::R8_SRGB, D::R8G8B8A8_UNORM_SRGB);
    setFallbackRun(t, P::R8G8_USCALED, {D::R8G8_UINT, D::R8G8_SINT});
    setFallback(t, P::R8G8_SRGB, D::R8G8B8A8_UNORM_SRGB);
    // Three 8-bit channels gain a fourth; the B8G8R8 unorm pair keeps its order in BGRX.
    setFallbackRun(t, P::R8G8B8_UNORM,
                   {D::R8G8B8A8_UNORM, D::R8G8B8A8_SNORM, D::R8G8B8A8_UINT, D::R8G8B8A8_SINT, D::R8G8B8A8_UINT,
                    D::R8G8B8A8_SINT, D::R8G8B8A8_UNORM_SRGB, D::B8G8R8X8_UNORM, D::R8G8B8A8_SNORM,
                    D::R8G8B8A8_UINT, D::R8G8B8A8_SINT, D::R8G8B8A8_UINT, D::R8G8B8A8_SINT,
                    D::B8G8R8X8_UNORM_SRGB});
    setFallbackRun(t, P::R8G8B8A8_USCALED, {D::R8G8B8A8_UINT, D::R8G8B8A8_SINT});
    setFallbackRun(t, P::B8G8R8A8_SNORM,
                   {D::R8G8B8A8_SNORM, D::R8G8B8A8_UINT, D::R8G8B8A8_SINT, D::R8G8B8A8_UINT, D::R8G8B8A8_SINT});
    setFallbackRun(t, P::A8B8G8R8_UNORM_PACK32,
                   {D::R8G8B8A8_UNORM, D::R8G8B8A8_SNORM, D::R8G8B8A8_UINT, D::R8G8B8A8_SINT, D::R8G8B8A8_UINT,
                    D::R8G8B8A8_SINT, D::R8G8B8A8_UNORM_SRGB});
    // Signed 2-10-10-10 has no DXGI form: widen to 16-bit channels.
    setFallbackRun(t, P::A2R10G10B10_UNORM_PACK32,
                   {D::R10G10B10A2_UNORM, D::R16G16B16A16_SNORM, D::R10G10B10A2_UINT, D::R16G16B16A16_SINT,
                    D::R10G10B10A2_UINT, D::R16G16B16A16_SINT});
    setFallbackRun(t, P::A2B10G10R10_SNORM_PACK32,
                   {D::R16G16B16A16_SNORM, D::R10G10B10A2_UINT, D::R16G16B16A16_SINT});
    setFallback(t, P::A2B10G10R10_SINT_PACK32, D::R16G16B16A16_SINT);
    setFallbackRun(t, P::R16_USCALED, {D::R16_UINT, D::R16_SINT});
    setFallbackRun(t, P::R16G16_USCALED, {D::R16G16_UINT, D::R16G16_SINT});
    setFallbackRun(t, P::R16G16B16_UNORM,
                   {D::R16G16B16A16_UNORM, D::R16G16B16A16_SNORM, D::R16G16B16A16_UINT, D::R16G16B16A16_SINT,
                    D::R16G16B16A16_UINT, D::R16G16B16A16_SINT, D::R16G16B16A16_FLOAT});
    setFallbackRun(t, P::R16G16B16A16_USCALED, {D::R16G16B16A16_UINT, D::R16G16B16A16_SINT});
    setFallback(t, P::X8_D24_UNORM_PACK32, D::D24_UNORM_S8_UINT);
    // BC1 blocks without alpha are decompressed too: as BC1_UNORM a block in
    // three-colour mode would show its fourth index as transparent black
    // instead of opaque black, and no texel writer re-encodes blocks.
    setFallbackRun(t, P::BC1_RGB_UNORM_BLOCK, {D::R8G8B8A8_UNORM, D::R8G8B8A8_UNORM_SRGB});
    // Formats Direct3D cannot sample compressed are decompressed to 8-bit RGBA,
    // except EAC whose 11-bit channels need 16 bits.
    for (uint32_t p = uint32_t(P::ETC2_R8G8B8_UNORM_BLOCK); p <= uint32_t(P::PVRTC2_4BPP_SRGB_BLOCK_IMG); ++p) {
        t[p].fallback = pixelFormatInfo(P(p)).isSRGB ? D::R8G8B8A8_UNORM_SRGB : D::R8G8B8A8_UNORM;
    }
    setFallbackRun(t, P::EAC_R11_UNORM_BLOCK,
                   {D::R16_UNORM, D::R16_SNORM, D::R16G16_UNORM, D::R16G16_SNORM});
}

constexpr DxgiTable makeTable() {
    DxgiTable t{};
    fillExact(t);
    return t;
}

constexpr DxgiTable kExactTable = makeTable();

constexpr int countExact(const DxgiTable& t) {
    int n = 0;
    for (const DxgiRow& r : t) {
        n += r.exact != D::UNKNOWN ? 1 : 0;
    }
    return n;
}
static_assert(countExact(kExactTable) == 70, "70 formats have an exact DXGI equivalent");

// The fallback loop reads FormatInfo, which is not constexpr: this half is built once at start-up.
DxgiTable makeFullTable() {
    DxgiTable t = kExactTable;
    fillFallback(t);
    return t;
}

const DxgiTable& table() {
    static const DxgiTable t = makeFullTable();
    return t;
}

} // namespace

DxgiFormatMapping toDxgiFormat(Format format) {
    DxgiFormatMapping mapping;
    if (uint32_t(format) >= kFormatCount) {
        return mapping;
    }
    const DxgiRow& row = table()[uint32_t(format)];
    if (row.exact != D::UNKNOWN) {
        mapping.exact = uint32_t(row.exact);
    } else if (row.fallback != D::UNKNOWN) {
        mapping.fallback = uint32_t(row.fallback);
    }
    return mapping;
}

std::optional<Format> fromDxgiFormat(uint32_t dxgiFormat) {
    // Indexed by DXGI value 0-115; the exact mappings are one-to-one.
    static const std::array<Format, 116> reverse = [] {
        std::array<Format, 116> r{};
        for (uint32_t p = 0; p < kFormatCount; ++p) {
            const D d = kExactTable[p].exact;
            if (d != D::UNKNOWN) {
                r[uint32_t(d)] = Format(p);
            }
        }
        return r;
    }();
    if (dxgiFormat >= reverse.size() || reverse[dxgiFormat] == Format::UNDEFINED) {
        return std::nullopt;
    }
    return reverse[dxgiFormat];
}

} // namespace pixtype
