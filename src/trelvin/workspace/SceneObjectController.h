#pragma once
// Ties one scene object to the GPU: requests its shader program, rebuilds the
// object's binding lists (constants, constant buffers with their GPU buffers,
// textures, samplers) from the program's reflection after each compilation,
// restoring remembered values by name, recreates changed render states and
// reloads a changed stage set once a frame, and binds the scene globals,
// constants and buffers before the object is drawn. Keeps the object's nine
// unsaved-change flags.
//
// Owned by the Workspace, one per scene object. Main thread only: resource
// results and their changed signals arrive there.

#include "trelvin/workspace/SceneObject.h"
#include "vandril/core/Signal.h"
#include "vandril/render/Shader.h"

#include <cstddef>
#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>
#include <vector>

class RenderKernel;
class Sampler;
class Workspace;

class SceneObjectController {
public:
    SceneObjectController(SceneObject& object, Workspace& owner);
    SceneObjectController(const SceneObjectController&) = delete;
    SceneObjectController& operator=(const SceneObjectController&) = delete;

    // Every stage in the mask has a file and an entry point.
    bool stagesReady() const;
    // The stages in the mask that lack a file or an entry point, once any
    // stage in the mask has a file (bit i for stage i); 0 for an object that
    // names no stage file, which draws the workspace's default program. Such
    // stages are the object's error: it has no program and is not drawn.
    uint8_t incompleteStages() const;
    // The object's program for its stages: its own when they are ready, none
    // while some are incomplete, else the workspace's default program.
    void chooseShader();
    // Requests the object's own program (never a cached one of the same name).
    void loadShader();
    void onShaderChanged(const std::shared_ptr<ShaderResource>& resource);
    // Rebuild the lists from the current program; empty while it is missing or invalid.
    void createConstants();
    void createTextures();
    void createSamplers();

    // Once a frame: chooses the program again after a change of the stages,
    // recreates dirty state objects.
    void update();
    // After the preview bound the object's program, before the draw.
    void bind(RenderKernel& kernel, Workspace& owner);

    // Parameters edited member `member` of buffer `buffer` (its value when
    // `valueChanged`, else a bound). A member name of the object's buffers of
    // one name holds one value: the members of that name and type in the other
    // buffers of that name take the edit, and the record that the next rebuild
    // of the bindings restores, and the save writes, is updated. Flags the
    // buffers whose values changed for upload and, once constructed, raises
    // constantsChanged (and constantBuffersChanged for a value).
    void bufferMemberEdited(size_t buffer, size_t member, bool valueChanged);

    // Loads the file as the texture of the binding with that key (same index
    // and name hash); nothing when no binding matches.
    void setTexturePath(const Shader::TextureKey& key, std::wstring path);
    void setTexturePathAt(uint32_t index, std::wstring path);
    // The editable path text of a binding (by name hash), inserted empty when
    // missing. Valid until the next insertion.
    std::string& texturePath(const Shader::TextureKey& key);
    // Makes a sampler when the description differs from the binding's.
    void setSamplerDesc(uint32_t index, const SamplerDesc& desc);
    void setSampler(uint32_t index, std::shared_ptr<Sampler> sampler);
    // Radians; yaw y, pitch x, roll z.
    void setRotation(const glm::vec3& angles);
    void loadRememberedTexture(RememberedTexture& record);
    void restoreRememberedResources();

    bool anyChangeFlag() const;
    void clearChangeFlags();

    SceneObject& sceneObject;
    Workspace& workspace;
    ConnectionRef shaderConnection;
    struct TexturePathEdit {
        Shader::TextureKey key;
        std::string text;
    };
    // Sorted by the key's name hash.
    std::vector<TexturePathEdit> texturePathEdits;
    // Set by the scene window; update() acts on them. The three state flags
    // start set, so the states the object was built with are made at once.
    bool reloadShader = false;
    bool rasterDirty = false;
    bool blendDirty = false;
    bool depthStencilDirty = false;
    glm::quat rotationQuat{1.0f, 0.0f, 0.0f, 0.0f};
    // Filter text of the parameters window's "Object" tab.
    std::string parameterFilter;
    // The object's name made safe as a file name; the default for generated stage files.
    std::string fileName;
    // Change flags are raised only once construction finished.
    bool constructed = false;
    bool constantBuffersChanged = false;
    bool nameChanged = false;
    bool propertiesChanged = false;
    bool renderStatesChanged = false;
    bool samplersChanged = false;
    bool stagesChanged = false;
    bool constantsChanged = false;
    bool texturesChanged = false;
    bool transformChanged = false;

private:
    void connectShader();
    void rebuildBindings();
    std::shared_ptr<Shader> validShader() const;
    std::shared_ptr<TextureResource> requestTexture(const std::wstring& path);
};
