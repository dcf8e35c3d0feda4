#pragma once
// Shader stage files made from the templates compiled into the playground: a
// new workspace gets all five stages, the scene window's "Generate" the ticked
// ones. Also the stage bits, the file-name suffix of each stage and the filter
// lists of the stage-file pickers.
//
// Stages are indexed 0 vertex, 1 hull (tessellation control), 2 domain
// (tessellation evaluation), 3 geometry, 4 pixel (fragment).

#include "vandril/render/GraphicsApi.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <string_view>

// 1 << index for indices 0 to 4; 1 for any other index.
uint8_t stageBit(uint64_t index);

// Writes "<folder>/<name><suffix>" from the stage's template for every stage
// whose bit is set in the mask, in stage order, and returns the written paths
// (vertex to pixel); a stage not asked for, whose file exists already or that
// could not be written has an empty path. Never writes over a file: a target
// is created exclusively, and a failed write removes what it wrote. Failures
// are logged; `reasons`, when given, receives the system's message for each
// stage whose file could not be written (and nothing for the others). The
// templates come through the application's file cache.
std::array<std::filesystem::path, 5> generateHlslStageFiles(const std::filesystem::path& folder,
                                                            std::string_view name, int32_t stageMask,
                                                            std::array<std::string, 5>* reasons = nullptr);
std::array<std::filesystem::path, 5> generateGlslStageFiles(const std::filesystem::path& folder,
                                                            std::string_view name, int32_t stageMask,
                                                            std::array<std::string, 5>* reasons = nullptr);

// Why a stage file is neither written nor usable, for the failed-write
// dialogs: the write's own reason, else the error of the look at the path,
// else (something that is not a file holds the name) a sentence saying so.
std::string stageFileFailure(const std::string& writeReason, const std::error_code& lookError);

// The suffix of the stage's files in the running API's shading language
// (".pixel.hlsl", ".fragment.glsl"); empty for another API or an index above 4.
std::string_view stageFileSuffix(uint64_t index);
// The same for a given API.
std::string_view stageFileSuffix(uint64_t index, GraphicsApi api);

// The comma-separated extensions the stage-file picker of a stage offers;
// empty for an index above 4 or an API other than Direct3D 11 and OpenGL.
std::string_view stageFileFilters(uint64_t index, GraphicsApi api);
