#include "vandril/core/PathText.h"
#include "trelvin/workspace/WorkspaceFile.h"
#include "vandril/core/Logger.h"
#include "vandril/core/PathFormat.h"
#include "vandril/render/MeshPrimitives.h"
#include "vandril/render/RenderStateJson.h"
#include "vandril/render/ShaderConstantJson.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <limits>
#include <system_error>

using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The member of an object, or null when absent. A value that is neither an
// object nor null has no members: asking raises the library's type error.
const json* member(const json& object, const char* key) {
    if (object.is_null()) {
        return nullptr;
    }
    if (!object.is_object()) {
        (void)object.at(key);
    }
    const auto it = object.find(key);
    return it != object.end() ? &*it : nullptr;
}

// A scalar read through the constant reader, which converts numbers without
// overflow and raises the library's type errors for other kinds.
template <typename T> T scalarOf(const json& value) {
    ShaderConstant scalar;
    shaderConstantFromJson(json{{"type", int(ShaderConstantTypeOf<T>::value)}, {"value", value}}, scalar);
    return *static_cast<const T*>(scalar.data());
}

template <typename T> T read(const json& object, const char* key, T fallback) {
    const json* found = member(object, key);
    if (found == nullptr) {
        return fallback;
    }
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool>) {
        return found->get<T>();
    } else {
        return scalarOf<T>(*found);
    }
}


// The version as an integer: absent is 0, a fraction is truncated, anything
// from 2 on is 2 (never converted past the int range).
int32_t versionOf(const json& document) {
    const json* version = member(document, "version");
    if (version == nullptr) {
        return 0;
    }
    const int64_t value = version->is_number_unsigned()
                              ? int64_t(std::min<uint64_t>(version->get<uint64_t>(), kWorkspaceVersion))
                              : scalarOf<int32_t>(*version);
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), kWorkspaceVersion));
}

// Entries of an object, or of an array under the names "0", "1", ...; none
// for an absent or null member.
auto entriesOf(const json& object, const char* key) {
    static const json kEmpty = json::object();
    const json* found = member(object, key);
    return (found != nullptr && !found->is_null() ? *found : kEmpty).items();
}

class Reader {
public:
    explicit Reader(const fs::path& baseFolder) : base_(baseFolder) {}

    // Numbers read as their default or clamped: see repairedNumber.
    int repairedNumbers() const { return repaired_; }

    void scene(const json& source, WorkspaceScene& scene) const {
        if (const json* objects = member(source, "objects"); objects != nullptr && !objects->is_null()) {
            for (const json& element : *objects) {
                auto object = std::make_unique<SceneObject>();
                sceneObject(element, *object);
                scene.objects.push_back(std::move(object));
            }
        }
        if (const json* parameters = member(source, "constants");
            parameters != nullptr && !parameters->is_null()) {
            for (const auto& item : parameters->items()) {
                // Scene parameters are found, overridden and reordered by name.
                if (item.key().empty()) {
                    consoleLogger->warn("Ignored a scene parameter without a name in the workspace.");
                    continue;
                }
                ConstantEntry entry;
                entry.key = Shader::ConstantKey(HashedString(item.key()), -1);
                readConstant(item.value(), entry.value, entry.min, entry.max);
                scene.parameters.push_back(std::move(entry));
            }
        }
        if (const json* camera = member(source, "camera")) {
            const Camera defaults;
            scene.camera.farPlane = readFloat(*camera, "farPlane", defaults.farPlane);
            scene.camera.fovY = readFloat(*camera, "fovY", defaults.fovY);
            scene.camera.nearPlane = readFloat(*camera, "nearPlane", defaults.nearPlane);
            scene.camera.position = readVector(*camera, "position", defaults.position);
            scene.camera.rotation = readVector(*camera, "rotation", defaults.rotation);
        }
        scene.clearColor = readVector(source, "clearColor", scene.clearColor);
    }

private:
    // JSON has no infinity or NaN: earlier saves wrote null for a number that
    // was not finite, and a file may hold a number beyond float's range. Such
    // a number reads as `fallback` (null) or as the largest finite value of
    // its sign, and is counted, so that the workspace loads with a warning
    // and saves back as numbers. Other values are returned as they are.
    json repairedNumber(const json& value, double fallback, bool single) const {
        if (value.is_null()) {
            ++repaired_;
            return fallback;
        }
        if (value.is_number_float()) {
            const double number = value.get<double>();
            const double largest = single ? double(std::numeric_limits<float>::max()) : std::numeric_limits<double>::max();
            if (!(std::abs(number) <= largest)) {
                ++repaired_;
                return std::copysign(largest, number);
            }
        }
        return value;
    }

    float readFloat(const json& object, const char* key, float fallback) const {
        const json* found = member(object, key);
        return found != nullptr ? scalarOf<float>(repairedNumber(*found, fallback, true)) : fallback;
    }

    // A vector whose elements that are null or too large are repaired
    // first; the reader of vectors takes the rest.
    template <typename Vector>
    Vector readVector(const json& object, const char* key, Vector fallback) const {
        const json* found = member(object, key);
        if (found == nullptr) {
            return fallback;
        }
        json repaired = *found;
        if (repaired.is_array()) {
            for (size_t i = 0; i < repaired.size() && i < size_t(Vector::length()); ++i) {
                repaired[i] = repairedNumber(repaired[i], fallback[int(i)], true);
            }
        } else if (repaired.is_number()) {
            repaired = repairedNumber(repaired, fallback[0], true);
        }
        if constexpr (Vector::length() == 3) {
            vec3FromJson(repaired, fallback);
        } else {
            vec4FromJson(repaired, fallback);
        }
        return fallback;
    }

    // A constant object whose float or double numbers ("value", its
    // elements, "min", "max") are repaired, null reading as 0.
    json repairedConstant(const json& object) const {
        const auto type = object.is_object() ? object.find("type") : object.end();
        if (type == object.end() || !type->is_number_integer()) {
            return object;
        }
        const ShaderConstantTypeInfo* info = shaderConstantTypeInfo(ShaderConstantType(uint8_t(type->get<int64_t>())));
        if (info == nullptr || (info->component != ShaderConstantComponent::Float &&
                                info->component != ShaderConstantComponent::Double)) {
            return object;
        }
        const bool single = info->component == ShaderConstantComponent::Float;
        json repaired = object;
        for (const char* key : {"value", "min", "max"}) {
            const auto found = repaired.find(key);
            if (found == repaired.end()) {
                continue;
            }
            if (found->is_array()) {
                for (json& element : *found) {
                    element = repairedNumber(element, 0.0, single);
                }
            } else {
                *found = repairedNumber(*found, 0.0, single);
            }
        }
        return repaired;
    }

    void readConstant(const json& object, ShaderConstant& value, ConstantLimit& min, ConstantLimit& max) const {
        constantEntryFromJson(repairedConstant(object), value, min, max);
    }

    // A state description stored as an object: its members laid over the
    // description of a new object, so a member left out takes the value a
    // new object has. Numbers are repaired; a null number is left out.
    json overDefaults(json defaults, const json& stored) const {
        if (!stored.is_object() || !defaults.is_object()) {
            return stored;
        }
        for (const auto& [key, value] : stored.items()) {
            const auto base = defaults.find(key);
            if (base == defaults.end()) {
                defaults[key] = value;
            } else if (base->is_object()) {
                *base = overDefaults(*base, value);
            } else if (base->is_number_float()) {
                *base = repairedNumber(value, base->get<double>(), true);
            } else {
                *base = value;
            }
        }
        return defaults;
    }

    template <typename Desc>
    Desc readState(const json& stored, const Desc& defaults) const {
        Desc desc;
        from_json(overDefaults(json(defaults), stored), desc);
        return desc;
    }

    void sceneObject(const json& source, SceneObject& object) const {
        object.id = read(source, "id", int32_t(0));
        object.name = read(source, "name", std::string());
        object.renderEnabled = read(source, "renderEnabled", true);
        object.position = readVector(source, "position", object.position);
        object.rotation = readVector(source, "rotation", object.rotation);
        object.scale = readVector(source, "scale", object.scale);
        object.meshPrimitive = 0;
        if (const json* mesh = member(source, "meshPrimitive"); mesh != nullptr && mesh->is_string()) {
            object.meshPrimitive = int32_t(
                meshPrimitiveFromName(mesh->get_ref<const std::string&>()).value_or(MeshPrimitive::Cube));
        }
        const json* shader = member(source, "shader");
        if (shader == nullptr) {
            return;
        }
        rememberedBindings(*shader, object);
        if (const json* states = member(source, "renderStates")) {
            renderStates(*states, object.renderStates);
        }
        stages(*shader, object);
    }

    void rememberedBindings(const json& shader, SceneObject& object) const {
        for (const auto& item : entriesOf(shader, "constants")) {
            RememberedConstant remembered;
            readConstant(item.value(), remembered.value, remembered.min, remembered.max);
            remembered.name = HashedString(item.key());
            const uint64_t hash = remembered.name.hash();
            object.rememberedConstants.try_emplace(hash, std::move(remembered));
        }
        for (const auto& buffer : entriesOf(shader, "constantBuffers")) {
            HashedString bufferName(buffer.key());
            auto& members = object.rememberedBufferConstants[bufferName.hash()];
            object.rememberedBufferNames.try_emplace(bufferName.hash(), bufferName);
            if (buffer.value().is_null()) {
                continue;
            }
            for (const auto& item : buffer.value().items()) {
                RememberedConstant remembered;
                readConstant(item.value(), remembered.value, remembered.min, remembered.max);
                remembered.name = HashedString(item.key());
                const uint64_t hash = remembered.name.hash();
                members.try_emplace(hash, std::move(remembered));
            }
        }
        // Textures and samplers must be objects: key() of an array element
        // raises the library's invalid-iterator error.
        if (const json* textures = member(shader, "textures"); textures != nullptr && !textures->is_null()) {
            for (auto it = textures->begin(); it != textures->end(); ++it) {
                HashedString name(it.key());
                RememberedTexture remembered;
                if (it.value().is_string()) {
                    remembered.path = pathToWide(resolve(it.value().get_ref<const std::string&>()));
                }
                remembered.name = name;
                object.rememberedTextures.try_emplace(name.hash(), std::move(remembered));
            }
        }
        if (const json* samplers = member(shader, "samplers"); samplers != nullptr && !samplers->is_null()) {
            for (auto it = samplers->begin(); it != samplers->end(); ++it) {
                HashedString name(it.key());
                const SamplerDesc desc = readState(it.value(), SamplerDesc{});
                const uint64_t hash = name.hash();
                object.rememberedSamplers.try_emplace(hash, desc, nullptr,
                                                      Shader::SamplerKey(std::move(name), -1));
            }
        }
    }

    // Each description present replaces the new object's; its missing
    // members keep the new object's values.
    void renderStates(const json& source, RenderStates& states) const {
        const RenderStates defaults;
        if (const json* raster = member(source, "raster")) {
            states.raster = readState(*raster, defaults.raster);
        }
        if (const json* blend = member(source, "blend")) {
            states.blend = BlendStateDesc{};
            states.blend.targets[0] = readState(*blend, defaults.blend.targets[0]);
        }
        if (const json* depthStencil = member(source, "depthStencil")) {
            states.depthStencil = readState(*depthStencil, defaults.depthStencil);
        }
    }

    // The stages named, and only those: a stage left out when the file was
    // written stays off.
    void stages(const json& shader, SceneObject& object) const {
        const json* stages = member(shader, "stages");
        if (stages == nullptr) {
            return;
        }
        uint8_t mask = 1u << 0;
        for (uint32_t stage = 0; stage < kShaderStageCount; ++stage) {
            const json* entry = member(*stages, shaderStageName(stage));
            if (entry == nullptr) {
                continue;
            }
            mask |= uint8_t(1u << stage);
            if (const json* file = member(*entry, "file")) {
                object.stageFiles[stage] =
                    file->is_string() ? resolve(file->get_ref<const std::string&>()) : fs::path();
            }
            object.entryPoints[stage] = read(*entry, "entryPoint", std::string(kDefaultEntryPoints[stage]));
        }
        object.stageMask = mask;
    }

    // A stored path resolved against the workspace's folder, lexically: a
    // symbolic link stays the link the file names. One that cannot be made
    // absolute is kept as written, after a warning.
    fs::path resolve(const std::string& text) const {
        if (text.empty()) {
            return {};
        }
        const fs::path path = base_ / pathFromUtf8(text);
        std::error_code error;
        const fs::path resolved = fs::absolute(path, error);
        if (error) {
            consoleLogger->warn(
                "Could not resolve the path '{}' of the workspace: {}. It is kept as written.", path,
                error.message());
            return path.lexically_normal();
        }
        return resolved.lexically_normal();
    }

    fs::path base_;
    mutable int repaired_ = 0;
};

// Runs the upgrade steps from the document's version up; the first step that
// is missing or finds nothing to upgrade ends them.
void upgrade(json& document) {
    const std::span<const WorkspaceUpgradeStep> steps = workspaceUpgradeSteps();
    for (int32_t version = versionOf(document); version >= 0 && version < kWorkspaceVersion; ++version) {
        if (size_t(version) >= steps.size() || steps[size_t(version)] == nullptr ||
            !steps[size_t(version)](document)) {
            break;
        }
    }
}

std::optional<WorkspaceScene> interpret(json& document, WorkspaceReadStatus& status, GraphicsApi api,
                                        const fs::path& baseFolder) {
    upgrade(document);
    const json* apiName = member(document, "graphicsApi");
    if (apiName == nullptr || !apiName->is_string()) {
        consoleLogger->error(kWorkspaceReadStatusTexts[1]);
        status = WorkspaceReadStatus::NoGraphicsApi;
        return std::nullopt;
    }
    const std::string& text = apiName->get_ref<const std::string&>();
    const char* running = graphicsApiName(api, {LetterCase::Capitalised, false, false});
    if ((text == "zarn" || text == "directx11") && api != GraphicsApi::Direct3D11) {
        consoleLogger->warn(fmt::runtime(kWorkspaceReadStatusTexts[2]), text, running);
        status = WorkspaceReadStatus::Direct3D11Workspace;
        return std::nullopt;
    }
    if ((text == "ogl" || text == "opengl") && api != GraphicsApi::OpenGL) {
        consoleLogger->warn(fmt::runtime(kWorkspaceReadStatusTexts[3]), text, running);
        status = WorkspaceReadStatus::OpenGLWorkspace;
        return std::nullopt;
    }
    WorkspaceScene scene;
    if (const json* source = member(document, "scene")) {
        Reader reader(baseFolder);
        reader.scene(*source, scene);
        if (reader.repairedNumbers() > 0) {
            consoleLogger->warn("The workspace held {} number(s) that were not finite or too large (written as null "
                                "or beyond the range of a float); they were read as their defaults or as the "
                                "largest value.",
                                reader.repairedNumbers());
        }
    }
    makeObjectIdsUnique(scene);
    scene.selectedObject = scene.objects.empty() ? nullptr : scene.objects.front().get();
    return scene;
}

} // namespace

std::optional<WorkspaceScene> readWorkspaceJson(WorkspaceReadStatus& status, GraphicsApi api,
                                                std::istream& in, const fs::path& baseFolder) {
    const auto fail = [&status](const char* kind, const json::exception& error) {
        consoleLogger->error("Error deserializing workspace. {} {}. {}", kind, error.id, error.what());
        status = WorkspaceReadStatus::JsonError;
        return std::nullopt;
    };
    try {
        json document;
        in >> document;
        return interpret(document, status, api, baseFolder);
    } catch (const json::parse_error& error) {
        return fail("Parse error", error);
    } catch (const json::invalid_iterator& error) {
        return fail("Invalid iterator error", error);
    } catch (const json::type_error& error) {
        return fail("Type error", error);
    } catch (const json::out_of_range& error) {
        return fail("Out of range error", error);
    } catch (const json::exception& error) {
        return fail("Other error", error);
    }
}
