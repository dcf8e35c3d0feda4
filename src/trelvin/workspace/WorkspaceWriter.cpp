#include "vandril/core/PathText.h"
#include "trelvin/workspace/WorkspaceFile.h"
#include "vandril/core/Logger.h"
#include "vandril/core/PathFormat.h"
#include "vandril/render/MeshPrimitives.h"
#include "vandril/render/RenderStateJson.h"
#include "vandril/render/ShaderConstantJson.h"

#include <ostream>
#include <system_error>

using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Empty maps and lists are stored as null.
json orNull(json value) {
    return value.empty() ? json(nullptr) : std::move(value);
}

json vec3ToJson(const glm::vec3& value) {
    return finiteNumbers(json::array({value.x, value.y, value.z}), true);
}

std::string nameOf(const Shader::ShaderKey& key) {
    return std::string(key.name.characters());
}

class Writer {
public:
    explicit Writer(const fs::path& baseFolder) : base_(baseFolder) {}

    json scene(const WorkspaceScene& scene) const {
        json objects = json::array();
        for (const auto& object : scene.objects) {
            objects.push_back(sceneObject(*object));
        }
        json parameters = json::object();
        for (const ConstantEntry& parameter : scene.parameters) {
            parameters.emplace(nameOf(parameter.key),
                               constantEntryToJson(parameter.value, parameter.min, parameter.max));
        }
        json clearColor;
        vec4ToJson(clearColor, scene.clearColor);
        return json{{"objects", orNull(std::move(objects))},
                    {"constants", orNull(std::move(parameters))},
                    {"clearColor", finiteNumbers(std::move(clearColor), true)},
                    {"camera", camera(scene.camera)}};
    }

private:
    static json camera(const Camera& camera) {
        return finiteNumbers(json{{"position", vec3ToJson(camera.position)},
                                  {"rotation", vec3ToJson(camera.rotation)},
                                  {"nearPlane", camera.nearPlane},
                                  {"farPlane", camera.farPlane},
                                  {"fovY", camera.fovY}},
                             true);
    }

    json sceneObject(const SceneObject& object) const {
        json stages = json::object();
        for (uint32_t stage = 0; stage < kShaderStageCount; ++stage) {
            if ((object.stageMask & (1u << stage)) == 0) {
                continue;
            }
            const std::string file = relativePath(object.stageFiles[stage], [&](const fs::path& path) {
                consoleLogger->warn(
                    "Failed to create a proximate path for shader file '{}' in '{}'s' shader stage '{}'",
                    path, object.name, shaderStageName(stage));
            });
            stages[shaderStageName(stage)] = json{{"file", file}, {"entryPoint", object.entryPoints[stage]}};
        }
        // Repeated names: the first constant or buffer stays, the last texture or sampler wins.
        json constants = json::object();
        for (const ConstantEntry& entry : object.constants) {
            constants.emplace(nameOf(entry.key), constantEntryToJson(entry.value, entry.min, entry.max));
        }
        // Stages may declare buffers of one name with members of their own:
        // their members are stored together under that name, keyed by member
        // name, as the values are remembered; the first of a name stays.
        json buffers = json::object();
        for (const ConstantBufferEntry& buffer : object.constantBuffers) {
            json& members = buffers[nameOf(buffer.key)];
            for (const ConstantEntry& member : buffer.members) {
                if (!members.is_object() || !members.contains(nameOf(member.key))) {
                    members[nameOf(member.key)] = constantEntryToJson(member.value, member.min, member.max);
                }
            }
        }
        json textures = json::object();
        for (const TextureEntry& texture : object.textures) {
            textures[nameOf(texture.key)] = texturePath(texture.path, object);
        }
        json samplers = json::object();
        for (const SamplerEntry& sampler : object.samplers) {
            samplers[nameOf(sampler.key)] = finiteNumbers(sampler.desc, true);
        }
        rememberedBindings(object, constants, buffers, textures, samplers);
        return json{
            {"id", object.id},
            {"name", object.name},
            {"meshPrimitive", meshPrimitiveName(MeshPrimitive(object.meshPrimitive))},
            {"renderEnabled", object.renderEnabled},
            {"shader",
             {{"stages", orNull(std::move(stages))},
              {"constants", orNull(std::move(constants))},
              {"constantBuffers", orNull(std::move(buffers))},
              {"textures", orNull(std::move(textures))},
              {"samplers", orNull(std::move(samplers))}}},
            {"renderStates",
             finiteNumbers({{"raster", object.renderStates.raster},
                            {"blend", object.renderStates.blend.targets[0]},
                            {"depthStencil", object.renderStates.depthStencil}},
                           true)},
            {"position", vec3ToJson(object.position)},
            {"rotation", vec3ToJson(object.rotation)},
            {"scale", vec3ToJson(object.scale)},
        };
    }

    // The values the object remembers by name for which the current program
    // has no binding: all of them while the program has not compiled (an
    // error, a missing stage file, a compile still running), so that a save
    // then loses none of them. Records without a name are left out.
    void rememberedBindings(const SceneObject& object, json& constants, json& buffers, json& textures,
                            json& samplers) const {
        for (const auto& [hash, remembered] : object.rememberedConstants) {
            if (!remembered.name.empty()) {
                constants.emplace(std::string(remembered.name.characters()),
                                  constantEntryToJson(remembered.value, remembered.min, remembered.max));
            }
        }
        for (const auto& [bufferHash, members] : object.rememberedBufferConstants) {
            const auto name = object.rememberedBufferNames.find(bufferHash);
            if (name == object.rememberedBufferNames.end() || name->second.empty()) {
                continue;
            }
            json& stored = buffers[std::string(name->second.characters())];
            for (const auto& [hash, member] : members) {
                const std::string memberName(member.name.characters());
                if (member.name.empty() || (stored.is_object() && stored.contains(memberName))) {
                    continue;
                }
                stored[memberName] = constantEntryToJson(member.value, member.min, member.max);
            }
        }
        for (const auto& [hash, remembered] : object.rememberedTextures) {
            if (!remembered.name.empty()) {
                textures.emplace(std::string(remembered.name.characters()),
                                 texturePath(remembered.path, object));
            }
        }
        for (const auto& [hash, remembered] : object.rememberedSamplers) {
            if (!remembered.key.name.empty()) {
                samplers.emplace(nameOf(remembered.key), finiteNumbers(remembered.desc, true));
            }
        }
    }

    // A texture's stored form: its relative path, or null for the default texture.
    json texturePath(const std::wstring& path, const SceneObject& object) const {
        if (path.empty()) {
            return nullptr;
        }
        return relativePath(pathFromWide(path), [&](const fs::path& file) {
            consoleLogger->warn("Failed to create a proximate path for texture '{}' in scene object '{}'", file,
                                object.name);
        });
    }

    // The path relative to the base folder as the user chose it: both made
    // absolute and ".." resolved lexically, so that a symbolic link is stored
    // as the link (a stage file's includes lie beside the link, not beside
    // what it points to). A path that cannot be made absolute is stored as
    // given, after a warning.
    template <typename Warn> std::string relativePath(const fs::path& path, Warn&& warn) const {
        if (path.empty()) {
            return {};
        }
        std::error_code error;
        const fs::path file = fs::absolute(path, error).lexically_normal();
        fs::path folder;
        if (!error) {
            folder = fs::absolute(base_, error).lexically_normal();
        }
        if (error) {
            warn(path);
            return pathToUtf8(path.lexically_normal());
        }
        const fs::path relative = file.lexically_relative(folder);
        return pathToUtf8(relative.empty() ? file : relative);
    }

    fs::path base_;
};

} // namespace

void writeWorkspaceJson(const WorkspaceScene& scene, GraphicsApi api, std::ostream& out,
                        const fs::path& baseFolder) {
    const json document{{"version", kWorkspaceVersion},
                        {"graphicsApi", graphicsApiName(api, {LetterCase::Lower, false, false})},
                        {"scene", Writer(baseFolder).scene(scene)}};
    // Text that is not UTF-8 (a file name of foreign bytes) is written with
    // replacement characters rather than failing the save.
    out << document.dump(4, ' ', false, json::error_handler_t::replace);
}
