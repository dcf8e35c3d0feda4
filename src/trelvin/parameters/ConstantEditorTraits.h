#pragma once
// Compile-time facts about each shader constant type code 0-37 that the value
// editors are written over: the component type, the element's shape and the
// typed view of a ShaderConstant's values. One template over the type table
// instead of one hand-written editor per type.

#include "vandril/render/ShaderConstant.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

template <ShaderConstantType Type>
struct ConstantEditorTraits {
    static constexpr unsigned code = unsigned(Type);
    static_assert(code < kShaderConstantTypeCount);

    static constexpr bool isBool = code <= 3;
    static constexpr bool isMatrix = code >= 20;
    // Bools are stored one byte each, 0 or 1.
    using Component = std::conditional_t<
        code <= 3, uint8_t,
        std::conditional_t<code <= 7, int32_t,
                           std::conditional_t<code <= 11, uint32_t,
                                              std::conditional_t<code <= 15 || (code >= 20 && code <= 28), float,
                                                                 double>>>>;
    // The kind the edit range's bounds hold.
    using Bound = std::conditional_t<isBool, bool, Component>;
    // Matrices floatRxC in the order 2x2, 3x2, 4x2, 2x3, 3x3, 4x3, 2x4, 3x4, 4x4.
    static constexpr int rows = isMatrix ? int((code - (code <= 28 ? 20 : 29)) % 3 + 2) : 1;
    static constexpr int columns = isMatrix ? int((code - (code <= 28 ? 20 : 29)) / 3 + 2) : 1;
    static constexpr int components = isMatrix ? rows * columns : int(code % 4 + 1);
    static constexpr size_t elementBytes = sizeof(Component) * size_t(components);
    static_assert(elementBytes == shaderConstantTypeSize(Type));
};

// A view of a constant's elements in its own storage: the first component and
// the element count.
template <ShaderConstantType Type>
struct ConstantValues {
    typename ConstantEditorTraits<Type>::Component* data = nullptr;
    size_t count = 0;
};

// The view of `constant` as Type; empty (null, 0) when its type is another.
template <ShaderConstantType Type>
ConstantValues<Type> constantValues(ShaderConstant& constant) {
    if (constant.type() != Type) {
        return {};
    }
    return {static_cast<typename ConstantEditorTraits<Type>::Component*>(constant.data()), constant.count()};
}

// Calls visitor.template operator()<Type>() for a code below 38; false, calling
// nothing, for any other code.
template <typename Visitor>
bool visitConstantType(ShaderConstantType type, Visitor&& visitor) {
    return [&]<size_t... I>(std::index_sequence<I...>) {
        return ((size_t(type) == I ? (visitor.template operator()<ShaderConstantType(I)>(), true) : false) || ...);
    }(std::make_index_sequence<kShaderConstantTypeCount>());
}
