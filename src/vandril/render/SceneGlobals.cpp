#include "vandril/render/SceneGlobals.h"

#include <array>
#include <cstring>
#include <fmt/format.h>

namespace {

struct SceneGlobalRow {
    const char* name;
    ShaderConstantType type;
    const char* description;
};

// Shown to users word for word.
constexpr SceneGlobalRow kRows[] = {
        {"gObjectToWorld", ShaderConstantType::Float3x4,
         "Applies the scene objects scale, rotation, and translation. This positions the object in the world."},
        {"gObjectToView", ShaderConstantType::Float3x4,
         "Applies the scene objects scale, rotation, and translation. Then transforms the vector into a position relative to the camera. Equivalent of applying gObjectToWorld then gWorldToView."},
        {"gObjectToClip", ShaderConstantType::Float4x4,
         "Applies the scene objects scale, rotation, and translation. Then transforms the position to the final screen position expected by the graphics api. Equivalent of applying gObjectToWorld, then gWorldToView, and finally gViewToClip."},
        {"gWorldToView", ShaderConstantType::Float3x4,
         "Transforms a position thats in world space to its position relative to the camera."},
        {"gWorldToClip", ShaderConstantType::Float4x4,
         "Transforms a position to the final screen position expected by the graphics api. Equivalent of applying gWorldToView then gViewToClip."},
        {"gViewToClip", ShaderConstantType::Float4x4,
         "Transforms a position that is relavent to the camera to its final screen position."},
        {"gClipToView", ShaderConstantType::Float4x4,
         "Transforms a final screen postion to a position relative to the camera."},
        {"gClipToWorld", ShaderConstantType::Float4x4,
         "Transforms a final screen position to the scenes world position. Equivalent of applying gClipToView then gViewToWorld."},
        {"gClipToObject", ShaderConstantType::Float4x4,
         "Transforms a final screen position to the objects original position without the scene objects scale, rotation, and translation. Equivalent of applying gClipToView, then gViewToWorld, and finally gWorldToObject."},
        {"gViewToWorld", ShaderConstantType::Float3x4,
         "Transforms a camera relative position to the scene world position."},
        {"gViewToObject", ShaderConstantType::Float3x4,
         "Transforms a camera relative position to the objects original position without the scene objects scale, rotation, and translation. Equivalent of applying gViewToWorld then gWorldToObject."},
        {"gWorldToObject", ShaderConstantType::Float3x4,
         "Transforms a world position to the objects original position without the scene objects scale, rotation, and translation."},
        {"gObjectToWorldNormalMat", ShaderConstantType::Float3x3,
         "Matrix transforming a vector from object space to world space that has no scale or translation. Just applies rotaion. Good for transforming normals."},
        {"gWorldToViewNormalMat", ShaderConstantType::Float3x3,
         "Matrix transforming a vector from world space to view space that has no scale or translation. Just applies rotaion. Good for transforming normals."},
        {"gObjectToViewNormalMat", ShaderConstantType::Float3x3,
         "Matrix transforming a vector from object space to view space that has no scale or translation. Just applies rotaion. Good for transforming normals."},
        {"gTime", ShaderConstantType::Float,
         "Time in seconds since the program has been running."},
        {"gFrameDelta", ShaderConstantType::Float,
         "Time in seconds since the last frame."},
        {"gMousePosition", ShaderConstantType::Float2,
         "The current mouse position within the rendering screen."},
        {"gRandomU", ShaderConstantType::Uint4,
         "Random 32 bit unsigned integer values (0 to 4,294,967,295). Each component is a different random number. These numbers are randomized for each draw call."},
        {"gRandomI", ShaderConstantType::Int4,
         "Random 32 bit integer values (-2,147,483,648 to 2,147,483,647). Each component is a different random number. These numbers are randomized for each draw call."},
        {"gRandomF", ShaderConstantType::Float4,
         "Random float values (-3.40282e+38 to 3.40282e+38). Each component is a different random number. These numbers are randomized for each draw call."},
        {"gRandomUnorm", ShaderConstantType::Float4,
         "Unsigned normalized (0.0 to 1.0) random values. Each component is a different random number. These numbers are randomized for each draw call."},
        {"gRandomSnorm", ShaderConstantType::Float4,
         "Signed normalized (-1.0 to 1.0) random values. Each component is a different random number. These numbers are randomized for each draw call."},
        {"gScreenSize", ShaderConstantType::Float2,
         "Rendering screen size in pixels."},
};
static_assert(std::size(kRows) == kSceneGlobalCount);

HashedString makeName(const char* text) { return HashedString(text, std::strlen(text)); }

std::string buildVariablesText(const char* header, const char* (*typeName)(ShaderConstantType)) {
    std::string text = header;
    for (const SceneGlobalInfo& global : sceneGlobalTable()) {
        fmt::format_to(std::back_inserter(text), "{} {};\t//{}\n", typeName(global.type), global.name,
                       global.description);
    }
    return text;
}

} // namespace

std::span<const SceneGlobalInfo, kSceneGlobalCount> sceneGlobalTable() {
    static const std::array<SceneGlobalInfo, kSceneGlobalCount> table = [] {
        std::array<SceneGlobalInfo, kSceneGlobalCount> rows;
        for (size_t i = 0; i < kSceneGlobalCount; ++i) {
            rows[i] = {makeName(kRows[i].name), kRows[i].type, makeName(kRows[i].description)};
        }
        return rows;
    }();
    return table;
}

ShaderConstant* ShaderGlobalStore::findGlobal(SceneGlobal row) { return findGlobal(size_t(row)); }

ShaderConstant* ShaderGlobalStore::findGlobal(size_t row) {
    if (row >= kSceneGlobalCount) {
        return nullptr;
    }
    NamedShaderConstant* entry = find(sceneGlobalTable()[row].name.hash());
    return entry != nullptr ? &entry->value : nullptr;
}

ShaderGlobalStore createShaderGlobalStore() {
    ShaderGlobalStore store;
    for (const SceneGlobalInfo& global : sceneGlobalTable()) {
        // Found or inserted, then assigned: a later row of the same hash would
        // replace an earlier one.
        NamedShaderConstant& entry = store.findOrInsert(global.name.hash()).value;
        entry.name = global.name;
        entry.value = ShaderConstant(global.type);
    }
    return store;
}

const std::string& buildHlslVariablesText() {
    static const std::string text = buildVariablesText(
        "// HLSL matrices are notated as row x column. trelvin assumes column major packing.\n\n", hlslTypeName);
    return text;
}

const std::string& buildGlslVariablesText() {
    static const std::string text = buildVariablesText("", glslTypeName);
    return text;
}
