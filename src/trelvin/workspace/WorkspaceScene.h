#pragma once
// The part of a playground workspace that its file stores: scene objects,
// scene parameters, clear colour and camera, plus the scene's render textures.

#include "pixtype/FormatInfo.h"
#include "trelvin/workspace/SceneObject.h"
#include "vandril/render/GpuEnums.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

class RenderTexture;

// The preview camera: left-handed, angles in radians.
struct Camera {
    glm::vec3 position{0.0f, 0.0f, -5.0f};
    // Euler angles.
    glm::vec3 rotation{0.0f};
    float nearPlane = 0.1f;
    float farPlane = 1000.0f;
    // Vertical field of view: 60 degrees.
    float fovY = 1.0471976f;
};

// A render texture listed on the scene window's "Render Targets" tab; nothing
// creates its GPU texture yet and it is not stored in the file.
struct WorkspaceRenderTexture {
    int32_t id = 0;
    std::string name;
    pixtype::Format format = pixtype::Format::R8G8B8A8_UNORM;
    TextureType type = TextureType::Texture2D;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float scaleZ = 1.0f;
    float clearValue = 0.0f;
    int32_t mipCount = 1;
    int32_t dimensions = 2;
    std::shared_ptr<RenderTexture> texture;
    bool fixedSize = false;
};

inline constexpr glm::vec4 kDefaultClearColor{0.8117f, 0.8117f, 0.8117f, 1.0f};

struct WorkspaceScene {
    // Not owned: entries of `objects` and `renderTextures`.
    SceneObject* selectedObject = nullptr;
    WorkspaceRenderTexture* selectedRenderTexture = nullptr;
    glm::vec4 clearColor = kDefaultClearColor;
    bool wireframe = false;
    // Drawing and display order.
    std::vector<std::unique_ptr<SceneObject>> objects;
    std::vector<std::unique_ptr<WorkspaceRenderTexture>> renderTextures;
    // Values that override every object constant of the same name; keys hold
    // the name with index -1.
    std::vector<ConstantEntry> parameters;
    std::vector<TextureEntry> textures;
    std::vector<SamplerEntry> samplers;
    Camera camera;
};

// Gives every object whose id is not positive, or repeats the id of an
// earlier object, the next id above the largest one, in list order. Selection
// and removal go by id, so ids must be unique.
void makeObjectIdsUnique(WorkspaceScene& scene);
