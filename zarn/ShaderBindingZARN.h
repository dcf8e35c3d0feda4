#pragma once
// The keyed bindings the render kernel hands a shader's binders before a
// draw: a key from the shader's reflection and the object bound under it.
// Textures use the engine's TextureBinding.

#include "vandril/render/GpuResources.h"
#include "vandril/render/Shader.h"

#include <memory>

struct SamplerBindingZARN {
    Shader::SamplerKey key;
    std::shared_ptr<Sampler> sampler;
};

struct ConstantBufferBindingZARN {
    Shader::ConstantBufferKey key;
    std::shared_ptr<ConstantBuffer> buffer;
};
