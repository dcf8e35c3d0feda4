#include "zarn/FormatSupportZARN.h"

#include "vandril/image/DxgiFormat.h"

#include <array>
#include <cstdint>
#include <utility>

namespace {

using F = dxgi::Format;

// {format, successor}; every format not listed has none.
constexpr std::pair<F, F> kSuccessors[] = {
    {F::R32G32B32_TYPELESS, F::R32G32B32A32_TYPELESS}, {F::R16G16B16A16_TYPELESS, F::R32G32B32A32_TYPELESS},
    {F::R32G32B32_FLOAT, F::R32G32B32A32_FLOAT},       {F::R16G16B16A16_FLOAT, F::R32G32B32A32_FLOAT},
    {F::R16G16B16A16_UNORM, F::R32G32B32A32_FLOAT},    {F::R16G16B16A16_SNORM, F::R32G32B32A32_FLOAT},
    {F::R32G32B32_UINT, F::R32G32B32A32_UINT},         {F::R16G16B16A16_UINT, F::R32G32B32A32_UINT},
    {F::R32G32B32_SINT, F::R32G32B32A32_SINT},         {F::R16G16B16A16_SINT, F::R32G32B32A32_SINT},
    {F::R32G32_TYPELESS, F::R32G32B32_TYPELESS},       {F::R32G32_FLOAT, F::R32G32B32_FLOAT},
    {F::BC6H_UF16, F::R32G32B32_FLOAT},                {F::R32G32_UINT, F::R32G32B32_UINT},
    {F::R32G32_SINT, F::R32G32B32_SINT},               {F::R10G10B10A2_TYPELESS, F::R16G16B16A16_TYPELESS},
    {F::R8G8B8A8_TYPELESS, F::R16G16B16A16_TYPELESS},  {F::R16G16_TYPELESS, F::R16G16B16A16_TYPELESS},
    {F::BC6H_TYPELESS, F::R16G16B16A16_TYPELESS},      {F::R11G11B10_FLOAT, F::R16G16B16A16_FLOAT},
    {F::R9G9B9E5_SHAREDEXP, F::R16G16B16A16_FLOAT},    {F::BC6H_SF16, F::R16G16B16A16_FLOAT},
    {F::R10G10B10A2_UNORM, F::R16G16B16A16_UNORM},     {F::R8G8B8A8_UNORM, F::R16G16B16A16_UNORM},
    {F::R8G8B8A8_UNORM_SRGB, F::R16G16B16A16_UNORM},   {F::R10G10B10_XR_BIAS_A2_UNORM, F::R16G16B16A16_UNORM},
    {F::Y416, F::R16G16B16A16_UNORM},                  {F::Y210, F::R16G16B16A16_UNORM},
    {F::Y216, F::R16G16B16A16_UNORM},                  {F::R10G10B10A2_UINT, F::R16G16B16A16_UINT},
    {F::R8G8B8A8_UINT, F::R16G16B16A16_UINT},          {F::R8G8B8A8_SNORM, F::R16G16B16A16_SNORM},
    {F::R8G8B8A8_SINT, F::R16G16B16A16_SINT},          {F::R32_TYPELESS, F::R32G32_TYPELESS},
    {F::R16G16_FLOAT, F::R32G32_FLOAT},                {F::R16G16_UNORM, F::R32G32_FLOAT},
    {F::R16G16_SNORM, F::R32G32_FLOAT},                {F::R32_FLOAT, F::R32G32_FLOAT},
    {F::R16G16_UINT, F::R32G32_UINT},                  {F::R32_UINT, F::R32G32_UINT},
    {F::R16G16_SINT, F::R32G32_SINT},                  {F::R32_SINT, F::R32G32_SINT},
    {F::R24G8_TYPELESS, F::R32G8X24_TYPELESS},         {F::D32_FLOAT, F::D32_FLOAT_S8X24_UINT},
    {F::D24_UNORM_S8_UINT, F::D32_FLOAT_S8X24_UINT},   {F::R24_UNORM_X8_TYPELESS, F::R32_FLOAT_X8X24_TYPELESS},
    {F::X24_TYPELESS_G8_UINT, F::X32_TYPELESS_G8X24_UINT}, {F::R8G8_TYPELESS, F::R16G16_TYPELESS},
    {F::R8G8_UNORM, F::R16G16_UNORM},                  {F::R8G8_UINT, F::R16G16_UINT},
    {F::R8G8_SNORM, F::R16G16_SNORM},                  {F::R8G8_SINT, F::R16G16_SINT},
    {F::R16_TYPELESS, F::R32_TYPELESS},                {F::R16_FLOAT, F::R32_FLOAT},
    {F::R16_UNORM, F::R32_FLOAT},                      {F::R16_SNORM, F::R32_FLOAT},
    {F::D16_UNORM, F::D32_FLOAT},                      {F::R16_UINT, F::R32_UINT},
    {F::R16_SINT, F::R32_SINT},                        {F::R8_TYPELESS, F::R16_TYPELESS},
    {F::R8_UNORM, F::R16_UNORM},                       {F::P010, F::R16_UNORM},
    {F::P016, F::R16_UNORM},                           {F::R8_UINT, F::R16_UINT},
    {F::R8_SNORM, F::R16_SNORM},                       {F::R8_SINT, F::R16_SINT},
    {F::A8_UNORM, F::R8G8B8A8_UNORM},                  {F::R8G8_B8G8_UNORM, F::R8G8B8A8_UNORM},
    {F::G8R8_G8B8_UNORM, F::R8G8B8A8_UNORM},           {F::BC1_UNORM, F::R8G8B8A8_UNORM},
    {F::BC2_UNORM, F::R8G8B8A8_UNORM},                 {F::BC3_UNORM, F::R8G8B8A8_UNORM},
    {F::B8G8R8A8_UNORM, F::R8G8B8A8_UNORM},            {F::BC7_UNORM, F::R8G8B8A8_UNORM},
    {F::AYUV, F::R8G8B8A8_UNORM},                      {F::YUY2, F::R8G8B8A8_UNORM},
    {F::BC1_TYPELESS, F::R8G8B8A8_TYPELESS},           {F::BC2_TYPELESS, F::R8G8B8A8_TYPELESS},
    {F::BC3_TYPELESS, F::R8G8B8A8_TYPELESS},           {F::B8G8R8A8_TYPELESS, F::R8G8B8A8_TYPELESS},
    {F::BC7_TYPELESS, F::R8G8B8A8_TYPELESS},           {F::BC1_UNORM_SRGB, F::R8G8B8A8_UNORM_SRGB},
    {F::BC2_UNORM_SRGB, F::R8G8B8A8_UNORM_SRGB},       {F::BC3_UNORM_SRGB, F::R8G8B8A8_UNORM_SRGB},
    {F::B8G8R8A8_UNORM_SRGB, F::R8G8B8A8_UNORM_SRGB},  {F::BC7_UNORM_SRGB, F::R8G8B8A8_UNORM_SRGB},
    {F::R1_UNORM, F::R8_UNORM},                        {F::BC4_UNORM, F::R8_UNORM},
    {F::BC4_TYPELESS, F::R8_TYPELESS},                 {F::BC4_SNORM, F::R8_SNORM},
    {F::BC5_TYPELESS, F::R8G8_TYPELESS},               {F::BC5_UNORM, F::R8G8_UNORM},
    {F::BC5_SNORM, F::R8G8_SNORM},                     {F::B5G6R5_UNORM, F::B8G8R8A8_UNORM},
    {F::B5G5R5A1_UNORM, F::B8G8R8A8_UNORM},            {F::B8G8R8X8_UNORM, F::B8G8R8A8_UNORM},
    {F::B4G4R4A4_UNORM, F::B8G8R8A8_UNORM},            {F::B8G8R8X8_TYPELESS, F::B8G8R8A8_TYPELESS},
    {F::B8G8R8X8_UNORM_SRGB, F::B8G8R8A8_UNORM_SRGB},  {F::Y410, F::R10G10B10A2_UNORM},
};

constexpr uint32_t kTableSize = uint32_t(F::B4G4R4A4_UNORM) + 1;

// Successor by format value, 0 (UNKNOWN) where none.
constexpr std::array<uint32_t, kTableSize> kSuccessorTable = [] {
    std::array<uint32_t, kTableSize> table{};
    for (const auto& [from, to] : kSuccessors) {
        table[uint32_t(from)] = uint32_t(to);
    }
    return table;
}();

// Every successor is wider or of another kind, so the chain always ends: no
// format leads back to itself.
constexpr bool chainsEnd() {
    for (uint32_t start = 0; start < kTableSize; ++start) {
        uint32_t format = start;
        for (uint32_t steps = 0; format != 0; ++steps) {
            if (steps > kTableSize) {
                return false;
            }
            format = kSuccessorTable[format];
        }
    }
    return true;
}
static_assert(chainsEnd());

} // namespace

bool deviceSupportsFormat(ID3D11Device* device, TextureType type, DXGI_FORMAT format) {
    UINT bit = 0;
    switch (type) {
    case TextureType::Texture1D:
    case TextureType::Texture1DArray: bit = D3D11_FORMAT_SUPPORT_TEXTURE1D; break;
    case TextureType::Texture2D:
    case TextureType::Texture2DArray: bit = D3D11_FORMAT_SUPPORT_TEXTURE2D; break;
    case TextureType::TextureCube:
    case TextureType::TextureCubeArray: bit = D3D11_FORMAT_SUPPORT_TEXTURECUBE; break;
    case TextureType::Texture3D: bit = D3D11_FORMAT_SUPPORT_TEXTURE3D; break;
    default: return false;
    }
    UINT support = 0;
    if (device == nullptr || device->CheckFormatSupport(format, &support) < 0) {
        return false;
    }
    return (support & bit) != 0;
}

DXGI_FORMAT successorFormat(DXGI_FORMAT format) {
    return uint32_t(format) < kTableSize ? DXGI_FORMAT(kSuccessorTable[format]) : DXGI_FORMAT_UNKNOWN;
}

bool isFormatSupported(TextureType type, pixtype::Format format, const DxgiFormatQuery& supported) {
    const pixtype::DxgiFormatMapping mapping = pixtype::toDxgiFormat(format);
    return mapping.exact && *mapping.exact != DXGI_FORMAT_UNKNOWN && supported(type, DXGI_FORMAT(*mapping.exact));
}

pixtype::Format closestSupportedFormat(TextureType type, pixtype::Format format, const DxgiFormatQuery& supported) {
    const pixtype::DxgiFormatMapping mapping = pixtype::toDxgiFormat(format);
    DXGI_FORMAT candidate = DXGI_FORMAT(mapping.exact.value_or(mapping.fallback.value_or(DXGI_FORMAT_UNKNOWN)));
    while (candidate != DXGI_FORMAT_UNKNOWN && !supported(type, candidate)) {
        candidate = successorFormat(candidate);
    }
    if (candidate == DXGI_FORMAT_UNKNOWN) {
        return pixtype::Format(0);
    }
    return pixtype::fromDxgiFormat(candidate).value_or(pixtype::Format(0));
}
