#include "vandril/image/DxgiFormat.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 116> kDxgiFormatNames = {
#define VANDRIL_DXGI_NAME(name) "DXGI_FORMAT_" #name,
    VANDRIL_DXGI_FORMAT_LIST(VANDRIL_DXGI_NAME)
#undef VANDRIL_DXGI_NAME
};
static_assert(kDxgiFormatNames[115] == "DXGI_FORMAT_B4G4R4A4_UNORM");
static_assert(kDxgiFormatNames[106] == "DXGI_FORMAT_OPAQUE_420", "the one name the list cannot spell");

} // namespace

std::string_view dxgiFormatName(uint32_t dxgiFormat) {
    switch (dxgiFormat) {
    case uint32_t(dxgi::Format::OPAQUE_420):
        return "DXGI_FORMAT_420_OPAQUE";
    case uint32_t(dxgi::Format::P208):
        return "DXGI_FORMAT_P208";
    case uint32_t(dxgi::Format::V208):
        return "DXGI_FORMAT_V208";
    case uint32_t(dxgi::Format::V408):
        return "DXGI_FORMAT_V408";
    case uint32_t(dxgi::Format::FORCE_UINT):
        return "DXGI_FORMAT_FORCE_UINT";
    default:
        return dxgiFormat < kDxgiFormatNames.size() ? kDxgiFormatNames[dxgiFormat] : kDxgiFormatNames[0];
    }
}
