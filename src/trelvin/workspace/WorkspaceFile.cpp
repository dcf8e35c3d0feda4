#include "trelvin/workspace/WorkspaceFile.h"

#include "vandril/app/FileDialog.h"
#include "vandril/render/ShaderConstantJson.h"

#include <cmath>
#include <limits>
#include <variant>

using json = nlohmann::json;

namespace {

// One end of a range read in the kind of `kind`'s alternative, through the
// constant reader so that numbers convert without overflow and the wrong
// JSON kinds raise the library's type errors.
ConstantLimit readLimit(const json& value, ShaderConstantType scalarType) {
    ShaderConstant scalar;
    shaderConstantFromJson(json{{"type", int(scalarType)}, {"value", value}}, scalar);
    switch (scalarType) {
    case ShaderConstantType::Bool:
        return *static_cast<const uint8_t*>(scalar.data()) != 0;
    case ShaderConstantType::Int:
        return *static_cast<const int32_t*>(scalar.data());
    case ShaderConstantType::Uint:
        return *static_cast<const uint32_t*>(scalar.data());
    case ShaderConstantType::Float:
        return *static_cast<const float*>(scalar.data());
    default:
        return *static_cast<const double*>(scalar.data());
    }
}

ShaderConstantType scalarTypeOf(ShaderConstantComponent component) {
    switch (component) {
    case ShaderConstantComponent::Bool:
        return ShaderConstantType::Bool;
    case ShaderConstantComponent::Int:
        return ShaderConstantType::Int;
    case ShaderConstantComponent::Uint:
        return ShaderConstantType::Uint;
    case ShaderConstantComponent::Float:
        return ShaderConstantType::Float;
    case ShaderConstantComponent::Double:
        return ShaderConstantType::Double;
    }
    return ShaderConstantType::Double;
}

json limitToJson(const ConstantLimit& limit) {
    return std::visit([](auto value) { return json(value); }, limit);
}

} // namespace

std::string workspaceExtension(GraphicsApi api) {
    if (api != GraphicsApi::Direct3D11 && api != GraphicsApi::OpenGL) {
        return {};
    }
    return std::string(".qk") + graphicsApiName(api, {LetterCase::Lower, true, false});
}

// The save dialogs finish a chosen name with the same rule, so that what the
// dialog asked about is what the save writes.
std::filesystem::path workspaceFilePath(std::filesystem::path path, GraphicsApi api) {
    return withRequiredExtension(std::move(path), workspaceExtension(api));
}

const char* shaderStageName(uint32_t stage) {
    constexpr const char* kNames[kShaderStageCount] = {"vertex", "hull", "domain", "geometry", "pixel"};
    return stage < kShaderStageCount ? kNames[stage] : "";
}

json finiteNumbers(json value, bool single) {
    if (value.is_structured()) {
        for (json& element : value) {
            element = finiteNumbers(std::move(element), single);
        }
    } else if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isnan(number)) {
            return 0.0;
        }
        if (std::isinf(number)) {
            return std::copysign(single ? double(std::numeric_limits<float>::max()) : std::numeric_limits<double>::max(),
                                 number);
        }
    }
    return value;
}

json constantEntryToJson(const ShaderConstant& value, const ConstantLimit& min, const ConstantLimit& max) {
    json object = json::object();
    shaderConstantToJson(object, value);
    const ShaderConstantTypeInfo* info = shaderConstantTypeInfo(value.type());
    if (info == nullptr) {
        object["min"] = 0;
        object["max"] = 0;
    } else {
        object["min"] = limitToJson(min);
        object["max"] = limitToJson(max);
    }
    return finiteNumbers(std::move(object), info == nullptr || info->component != ShaderConstantComponent::Double);
}

void constantEntryFromJson(const json& object, ShaderConstant& value, ConstantLimit& min,
                           ConstantLimit& max) {
    const auto type = object.find("type");
    if (type == object.end() || !type->is_number_integer() || !object.contains("value")) {
        value = ShaderConstant();
        min = int32_t(0);
        max = int32_t(0);
        return;
    }
    ShaderConstant read;
    shaderConstantFromJson(object, read);
    const ConstantLimits limits = defaultConstantLimits(read.type());
    min = limits.min;
    max = limits.max;
    if (const ShaderConstantTypeInfo* info = shaderConstantTypeInfo(read.type())) {
        const ShaderConstantType scalar = scalarTypeOf(info->component);
        if (const auto it = object.find("min"); it != object.end()) {
            min = readLimit(*it, scalar);
        }
        if (const auto it = object.find("max"); it != object.end()) {
            max = readLimit(*it, scalar);
        }
    }
    value = std::move(read);
}
