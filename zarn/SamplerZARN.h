#pragma once
// A sampler as a Direct3D 11 sampler state, made on currentGraphicsContext's
// device from the engine's description.

#include "zarn/ComPtr.h"

#include "vandril/render/GpuResources.h"

class SamplerZARN final : public Sampler {
public:
    // Logs "Failed to create sampler" and keeps no state when the device refuses it.
    explicit SamplerZARN(const SamplerDesc& samplerDesc);

    // The ID3D11SamplerState, or null.
    void* nativeHandle() const override { return state.get(); }

    ComPtr<ID3D11SamplerState> state;
};
