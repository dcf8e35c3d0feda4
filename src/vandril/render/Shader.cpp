#include "vandril/render/Shader.h"

// Constant-initialised: an empty name has no block, so the not-found keys exist
// before any code runs and are only destroyed at exit.
constinit const Shader::ConstantKey Shader::ConstantKey::invalid{};
constinit const Shader::ConstantBufferKey Shader::ConstantBufferKey::invalid{};
constinit const Shader::TextureKey Shader::TextureKey::invalid{};
constinit const Shader::SamplerKey Shader::SamplerKey::invalid{};
