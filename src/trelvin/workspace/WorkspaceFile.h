#pragma once
// The workspace file: one JSON document holding the graphics API a workspace
// was saved for and its scene (objects with their stages and remembered
// bindings, scene parameters, clear colour, camera). Keys are written sorted,
// four spaces per level, no final newline, non-ASCII text unescaped, every
// empty map or list as null, single-precision fields as the double of the
// same value. Stage and texture paths are stored relative to the folder of
// the workspace file, with forward slashes.

#include "trelvin/workspace/WorkspaceScene.h"
#include "vandril/render/GraphicsApi.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

enum class WorkspaceReadStatus : int32_t {
    Read = 0,
    // "graphicsApi" missing or not a string.
    NoGraphicsApi = 1,
    // A Direct3D 11 workspace while another API runs.
    Direct3D11Workspace = 2,
    // An OpenGL workspace while another API runs.
    OpenGLWorkspace = 3,
    // An error of the JSON library while reading, upgrading or interpreting.
    JsonError = 4,
};

// What the reader logs for each status (2 and 3 take the file's API text and
// the running API's name).
inline constexpr std::array<std::string_view, 5> kWorkspaceReadStatusTexts{
    "",
    "Failed to find a valid graphics api when parsing the workspace.",
    "Opened '{}' workspace when application is using '{}'",
    "Opened '{}' workspace when application is using '{}'",
    "Error deserializing workspace.",
};
static_assert(kWorkspaceReadStatusTexts.size() == size_t(WorkspaceReadStatus::JsonError) + 1);

inline constexpr int32_t kWorkspaceVersion = 2;

// ".qkzarn" for Direct3D 11, ".qkogl" for OpenGL, empty for any other value.
std::string workspaceExtension(GraphicsApi api);
// The file a save of `path` for `api` writes: the path with the API's
// workspace extension in place of a missing or different one.
std::filesystem::path workspaceFilePath(std::filesystem::path path, GraphicsApi api);

// "vertex", "hull", "domain", "geometry", "pixel"; "" for other values.
const char* shaderStageName(uint32_t stage);

// Writes the whole document. Relative paths are computed against `baseFolder`,
// the folder of the file being written.
void writeWorkspaceJson(const WorkspaceScene& scene, GraphicsApi api, std::ostream& out,
                        const std::filesystem::path& baseFolder);

// Reads one document (text after its first JSON value is not examined) for
// the running API; stored paths are resolved against `baseFolder`, the folder
// of the file being read. A scene comes back only with status Read; the
// first object is selected and object ids are made unique.
std::optional<WorkspaceScene> readWorkspaceJson(WorkspaceReadStatus& status, GraphicsApi api,
                                                std::istream& in, const std::filesystem::path& baseFolder);

// `value` with every number that is not finite made finite, at any depth:
// JSON has no infinity or NaN and the library would write null, which no
// reader takes as a number. An infinity becomes the largest finite float
// (`single`) or double of its sign, NaN 0.
nlohmann::json finiteNumbers(nlohmann::json value, bool single);

// The value and range of a constant, without its name (the key it is stored
// under); numbers that are not finite are stored as finiteNumbers makes them.
nlohmann::json constantEntryToJson(const ShaderConstant& value, const ConstantLimit& min,
                                   const ConstantLimit& max);
// A missing or non-integer "type", or a missing "value", gives the empty value
// with the range int 0..0; a missing "min" or "max" the type's default.
void constantEntryFromJson(const nlohmann::json& json, ShaderConstant& value, ConstantLimit& min,
                           ConstantLimit& max);

// Brings a document of an older layout to the next version; false when it
// found nothing to upgrade, which ends the upgrades.
using WorkspaceUpgradeStep = bool (*)(nlohmann::json& document);
// Step v upgrades version v; a version without a step is read as it is.
std::span<const WorkspaceUpgradeStep> workspaceUpgradeSteps();
