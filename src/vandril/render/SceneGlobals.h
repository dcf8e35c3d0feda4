#pragma once
// The built-in scene globals that the shader playground offers every shader:
// transforms between object, world, view and clip space, normal matrices,
// time, mouse position, random numbers and screen size. A shader uses one by
// declaring a variable of its name and type. The row order of the table is
// each global's identity: the preview scene asks the store by row.

#include "vandril/render/HashedString.h"
#include "vandril/render/ShaderConstant.h"
#include "vandril/render/VectorMap.h"

#include <cstddef>
#include <span>
#include <string>

// The rows of the table, in order.
enum class SceneGlobal : uint32_t {
    ObjectToWorld, ObjectToView, ObjectToClip, WorldToView, WorldToClip, ViewToClip,
    ClipToView, ClipToWorld, ClipToObject, ViewToWorld, ViewToObject, WorldToObject,
    ObjectToWorldNormalMat, WorldToViewNormalMat, ObjectToViewNormalMat,
    Time, FrameDelta, MousePosition, RandomU, RandomI, RandomF, RandomUnorm, RandomSnorm, ScreenSize,
};
inline constexpr size_t kSceneGlobalCount = 24;

// One row: the global's name, type and the description shown to users.
struct SceneGlobalInfo {
    HashedString name;
    ShaderConstantType type;
    HashedString description;
};

// The program-wide table, built on first use (thread-safe) and kept until exit.
std::span<const SceneGlobalInfo, kSceneGlobalCount> sceneGlobalTable();

// The current values of the globals, sorted by the hash of each name. Each
// workspace keeps one, used on the main thread.
class ShaderGlobalStore : public VectorMap<NamedShaderConstant> {
public:
    // The value slot of a row, for the caller to write the global's current
    // value into; null for a row outside the table or one the store lacks.
    ShaderConstant* findGlobal(SceneGlobal row);
    ShaderConstant* findGlobal(size_t row);
};

// A store with every global of the table, each a zero value of its type, count 1.
ShaderGlobalStore createShaderGlobalStore();

// The declaration texts that users paste into their shaders: one line
// "type name;\t//description" per global in table order (HLSL after a header
// comment on matrix notation). Built once on first request (thread-safe); the
// reference stays valid until exit.
const std::string& buildHlslVariablesText();
const std::string& buildGlslVariablesText();
