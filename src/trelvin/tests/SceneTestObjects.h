#pragma once
// Scenes for the playground's tests and benchmarks, in the recording back
// end's declaration language: objects over given stage files, and a stage
// that declares every built-in scene global.

#include "trelvin/workspace/WorkspaceScene.h"
#include "vandril/render/SceneGlobals.h"
#include "vandril/render/ShaderConstant.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

// `count` objects with ids 1 to count, named "Object<id>", over the two stage
// files; object i at (i % 10, i / 10, 0).
inline WorkspaceScene sceneOfObjects(int count, const std::filesystem::path& vertex,
                                     const std::filesystem::path& pixel) {
    WorkspaceScene scene;
    for (int i = 0; i < count; ++i) {
        auto object = std::make_unique<SceneObject>();
        object->id = i + 1;
        object->name = "Object" + std::to_string(i + 1);
        object->stageFiles[0] = vertex;
        object->stageFiles[4] = pixel;
        object->position = glm::vec3(float(i % 10), float(i / 10), 0.0f);
        scene.objects.push_back(std::move(object));
    }
    return scene;
}

// "constant <name> <type>" for every row of the globals table, in row order.
inline std::string allGlobalsDeclarations() {
    std::string text;
    for (const SceneGlobalInfo& row : sceneGlobalTable()) {
        text += "constant " + std::string(row.name.characters()) + " " + hlslTypeName(row.type) + "\n";
    }
    return text;
}

// A constant's bytes read as a `T` (the type its slot holds).
template <typename T> T valueOf(const ShaderConstant& value) {
    T result{};
    std::memcpy(&result, value.data(), sizeof(T));
    return result;
}
