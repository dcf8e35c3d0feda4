#include "zarn/DeviceSetup.h"

#include "vandril/core/GpuAdapter.h"

#include <array>

size_t chooseAdapter(std::span<const uint32_t> vendorIds) {
    for (const GpuVendorInfo& vendor : gpuVendors) {
        for (size_t i = 0; i < vendorIds.size(); ++i) {
            if (vendorIds[i] == vendor.pciVendorId) {
                return i;
            }
        }
    }
    return 0;
}

std::optional<ApiVersions> apiVersions(D3D_FEATURE_LEVEL level, bool hasDevice2) {
    switch (level) {
    case D3D_FEATURE_LEVEL_9_1: return ApiVersions{9, 1, 2, 0};
    case D3D_FEATURE_LEVEL_9_2: return ApiVersions{9, 2, 2, 0};
    case D3D_FEATURE_LEVEL_9_3: return ApiVersions{9, 3, 2, 0};
    case D3D_FEATURE_LEVEL_10_0: return ApiVersions{10, 0, 4, 0};
    case D3D_FEATURE_LEVEL_10_1: return ApiVersions{10, 1, 4, 1};
    case D3D_FEATURE_LEVEL_11_0: return ApiVersions{11, 0, 5, 0};
    case D3D_FEATURE_LEVEL_11_1: return ApiVersions{11, hasDevice2 ? 2 : 1, 5, 0};
    }
    return std::nullopt;
}

HRESULT createDeviceWithFallback(CreateDeviceFunction create, IDXGIAdapter* adapter, ID3D11Device** device,
                                 D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** immediateContext) {
    static constexpr std::array<D3D_FEATURE_LEVEL, 7> levels{
        D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0,
        D3D_FEATURE_LEVEL_9_3,  D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_1,
    };
    HRESULT result = create(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, levels.data(), UINT(levels.size()),
                            D3D11_SDK_VERSION, device, level, immediateContext);
    if (result == E_INVALIDARG) {
        result = create(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, levels.data() + 1, UINT(levels.size() - 1),
                        D3D11_SDK_VERSION, device, level, immediateContext);
    }
    return result;
}
