#pragma once
// The decisions the graphics context makes while it creates its device,
// apart from the device itself so that each can be checked on its own.

#include "platform/d3d11/d3d11.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The adapter to use, given the PCI vendor ids in enumeration order: the first
// adapter of the most preferred vendor of the GPU vendor table (Nvidia, AMD,
// Intel, then the unknown vendor 0); adapter 0 when no row matches, which is
// how a software adapter is taken only when nothing else is present.
size_t chooseAdapter(std::span<const uint32_t> vendorIds);

struct ApiVersions {
    int32_t apiMajor;
    int32_t apiMinor;
    int32_t shadingLanguageMajor;
    int32_t shadingLanguageMinor;
};

// The Direct3D and shader-model versions a feature level offers; 11_1 reads
// 11.2 when the device gave ID3D11Device2. Empty for levels not listed.
std::optional<ApiVersions> apiVersions(D3D_FEATURE_LEVEL level, bool hasDevice2);

using CreateDeviceFunction = decltype(&D3D11CreateDevice);

// D3D11CreateDevice (or a stand-in) on the adapter with feature levels 11_1
// down to 9_1; a runtime that does not know 11_1 answers E_INVALIDARG and is
// asked again with the levels from 11_0 down.
HRESULT createDeviceWithFallback(CreateDeviceFunction create, IDXGIAdapter* adapter, ID3D11Device** device,
                                 D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** immediateContext);
