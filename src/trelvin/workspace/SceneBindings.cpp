#include "trelvin/workspace/SceneBindings.h"

ConstantLimits defaultConstantLimits(ShaderConstantType type) {
    const ShaderConstantTypeInfo* info = shaderConstantTypeInfo(type);
    if (info == nullptr) {
        return {int32_t(0), int32_t(0)};
    }
    switch (info->component) {
    case ShaderConstantComponent::Bool:
        return {false, true};
    case ShaderConstantComponent::Int:
        return {int32_t(0), int32_t(0)};
    case ShaderConstantComponent::Uint:
        return {uint32_t(0), uint32_t(0)};
    case ShaderConstantComponent::Float:
        return {0.0f, 0.0f};
    case ShaderConstantComponent::Double:
        return {0.0, 0.0};
    }
    return {int32_t(0), int32_t(0)};
}
