#include "vandril/render/ShaderConstantJson.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

[[noreturn]] void throwNotNumber(const json& value) {
    throw json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(), &value);
}

// A float reads as the integer it truncates to; beyond the int64 range it is
// clamped and NaN is 0, so no out-of-range conversion happens.
int64_t truncateToInteger(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    const double truncated = std::trunc(value);
    if (truncated <= double(std::numeric_limits<int64_t>::min())) {
        return std::numeric_limits<int64_t>::min();
    }
    if (truncated >= double(std::numeric_limits<int64_t>::max())) {
        return std::numeric_limits<int64_t>::max();
    }
    return int64_t(truncated);
}

// int32 and uint32 components: a number or a boolean. Integers wider than 32
// bits keep their low 32 bits, as a C++ conversion does.
template <typename Int>
Int readInteger(const json& value) {
    switch (value.type()) {
    case json::value_t::boolean: return value.get<bool>() ? 1 : 0;
    case json::value_t::number_integer: return static_cast<Int>(value.get<int64_t>());
    case json::value_t::number_unsigned: return static_cast<Int>(value.get<uint64_t>());
    case json::value_t::number_float: return static_cast<Int>(truncateToInteger(value.get<double>()));
    default: throwNotNumber(value);
    }
}

// One component by kind, as its storage type. The JSON library's own reads
// raise its type errors for the wrong kinds.
template <ShaderConstantComponent Kind>
auto readComponent(const json& value) {
    if constexpr (Kind == ShaderConstantComponent::Bool) {
        return uint8_t(value.get<bool>() ? 1 : 0);
    } else if constexpr (Kind == ShaderConstantComponent::Int) {
        return readInteger<int32_t>(value);
    } else if constexpr (Kind == ShaderConstantComponent::Uint) {
        return readInteger<uint32_t>(value);
    } else if constexpr (Kind == ShaderConstantComponent::Float) {
        if (value.is_boolean()) {
            return value.get<bool>() ? 1.0f : 0.0f;
        }
        return float(value.get<double>());
    } else {
        // Numbers only, whether or not the library's read would take a boolean.
        if (value.is_boolean()) {
            throwNotNumber(value);
        }
        return value.get<double>();
    }
}

// The component-list rule: an array's elements, an object's member values in
// key order, nothing for null, else the value itself; at most `count`.
template <ShaderConstantComponent Kind, typename T>
void readComponentList(const json& value, T* out, size_t count) {
    if (value.is_array() || value.is_object()) {
        size_t i = 0;
        for (auto it = value.begin(); it != value.end() && i < count; ++it, ++i) {
            out[i] = readComponent<Kind>(*it);
        }
    } else if (!value.is_null() && count > 0) {
        out[0] = readComponent<Kind>(value);
    }
}

// The elements a value holds: a list of components (an array or an object)
// holds as many whole elements as it has components for, at least one; a
// single component is one element.
uint32_t elementCountOf(const json& value, size_t elementComponents) {
    if (!value.is_array() && !value.is_object()) {
        return 1;
    }
    const size_t whole = value.size() / elementComponents;
    return uint32_t(std::clamp<size_t>(whole, 1, std::numeric_limits<uint32_t>::max()));
}

template <ShaderConstantComponent Kind>
ShaderConstant readValue(const json& value, ShaderConstantType type, const ShaderConstantTypeInfo& info) {
    using T = decltype(readComponent<Kind>(value));
    const size_t perElement = size_t(info.rows) * info.columns;
    const uint32_t elements = elementCountOf(value, perElement);
    if (elements == 1 && perElement == 1 && !value.is_array() && !value.is_object()) {
        ShaderConstant result(type);
        const T component = readComponent<Kind>(value);
        std::memcpy(result.data(), &component, sizeof(T));
        return result;
    }
    // Read into a scratch list first, so a type error leaves no half-read value.
    std::vector<T> components(perElement * elements, T{});
    readComponentList<Kind>(value, components.data(), components.size());
    ShaderConstant result(type, elements);
    std::memcpy(result.data(), components.data(), components.size() * sizeof(T));
    return result;
}

template <typename T>
T loadComponent(const unsigned char* bytes, size_t index) {
    T component;
    std::memcpy(&component, bytes + index * sizeof(T), sizeof(T));
    return component;
}

json componentToJson(ShaderConstantComponent kind, const unsigned char* bytes, size_t index) {
    switch (kind) {
    // Any non-zero byte is true.
    case ShaderConstantComponent::Bool: return json(bytes[index] != 0);
    case ShaderConstantComponent::Int: return json(loadComponent<int32_t>(bytes, index));
    case ShaderConstantComponent::Uint: return json(loadComponent<uint32_t>(bytes, index));
    case ShaderConstantComponent::Float: return json(double(loadComponent<float>(bytes, index)));
    case ShaderConstantComponent::Double: return json(loadComponent<double>(bytes, index));
    }
    return json();
}

} // namespace

void shaderConstantToJson(json& object, const ShaderConstant& value) {
    object["type"] = int(value.type());
    const ShaderConstantTypeInfo* info = shaderConstantTypeInfo(value.type());
    if (info == nullptr) {
        return;
    }
    const auto* bytes = static_cast<const unsigned char*>(value.data());
    const size_t count = size_t(info->rows) * info->columns * value.count();
    if (count == 1) {
        object["value"] = componentToJson(info->component, bytes, 0);
        return;
    }
    // Every element, one after another, each in its storage order.
    json components = json::array();
    for (size_t i = 0; i < count; ++i) {
        components.push_back(componentToJson(info->component, bytes, i));
    }
    object["value"] = std::move(components);
}

void shaderConstantFromJson(const json& source, ShaderConstant& target) {
    // contains() is false on anything but an object.
    if (!source.contains("type") || !source.contains("value")) {
        return;
    }
    const auto& typeCode = source.at("type");
    if (!typeCode.is_number_integer()) {
        return;
    }
    // The code is the low 8 bits of the number.
    const auto type = ShaderConstantType(uint8_t(typeCode.get<int64_t>()));
    const ShaderConstantTypeInfo* info = shaderConstantTypeInfo(type);
    if (info == nullptr) {
        return;
    }
    const auto& value = source.at("value");
    switch (info->component) {
    case ShaderConstantComponent::Bool: target = readValue<ShaderConstantComponent::Bool>(value, type, *info); break;
    case ShaderConstantComponent::Int: target = readValue<ShaderConstantComponent::Int>(value, type, *info); break;
    case ShaderConstantComponent::Uint: target = readValue<ShaderConstantComponent::Uint>(value, type, *info); break;
    case ShaderConstantComponent::Float: target = readValue<ShaderConstantComponent::Float>(value, type, *info); break;
    case ShaderConstantComponent::Double:
        target = readValue<ShaderConstantComponent::Double>(value, type, *info);
        break;
    }
}

void vec3FromJson(const json& source, glm::vec3& out) {
    float components[3] = {out.x, out.y, out.z};
    readComponentList<ShaderConstantComponent::Float>(source, components, 3);
    out = glm::vec3(components[0], components[1], components[2]);
}

void vec4FromJson(const json& source, glm::vec4& out) {
    float components[4] = {out.x, out.y, out.z, out.w};
    readComponentList<ShaderConstantComponent::Float>(source, components, 4);
    out = glm::vec4(components[0], components[1], components[2], components[3]);
}

void vec4ToJson(json& target, const glm::vec4& value) {
    // The first append raises the type error on a wrong kind, before anything changes.
    for (int i = 0; i < 4; ++i) {
        target.emplace_back(double(value[i]));
    }
}
