#include "trelvin/workspace/WorkspaceUpgrade.h"

#include "trelvin/workspace/WorkspaceFile.h"
#include "trelvin/workspace/WorkspaceScene.h"
#include "vandril/render/ShaderConstantJson.h"

using json = nlohmann::json;

namespace {

// The API section of an older document: "zarn" first, then "opengl".
const char* apiSectionKey(const json& document) {
    if (!document.is_object()) {
        return nullptr;
    }
    for (const char* key : {"zarn", "opengl"}) {
        if (document.contains(key)) {
            return key;
        }
    }
    return nullptr;
}

// "files" (stage name to path) becomes "stages" (stage name to {"file"}).
// emplace keeps what is there already and raises the library's type error on
// a "stages" or stage entry that is neither an object nor null.
void upgradeShaderFiles(json& object) {
    if (!object.is_object()) {
        return;
    }
    const auto shader = object.find("shader");
    if (shader == object.end() || !shader->is_object()) {
        return;
    }
    const auto files = shader->find("files");
    if (files == shader->end()) {
        return;
    }
    json& stages = *shader->emplace("stages", json::object()).first;
    for (const auto& [name, file] : files->items()) {
        json& stage = *stages.emplace(name, json::object()).first;
        stage.emplace("file", file);
    }
    shader->erase("files");
}

} // namespace

bool upgradeWorkspaceV0(json& document) {
    const char* key = apiSectionKey(document);
    if (key == nullptr) {
        return false;
    }
    json& section = document[key];
    const auto scene = section.find("scene");
    if (scene == section.end()) {
        return false;
    }
    const auto objects = scene->find("objects");
    if (objects == scene->end()) {
        return false;
    }

    glm::vec4 clearColor = kDefaultClearColor;
    if (const auto root = document.find("clearColor"); root != document.end()) {
        vec4FromJson(*root, clearColor);
    }
    json clearColorJson;
    vec4ToJson(clearColorJson, clearColor);
    section.emplace("clearColor", std::move(clearColorJson));
    document.erase("clearColor");

    if (objects->is_array()) {
        for (json& object : *objects) {
            upgradeShaderFiles(object);
        }
    }
    return true;
}

bool upgradeWorkspaceV1(json& document) {
    const char* key = apiSectionKey(document);
    if (key == nullptr) {
        return false;
    }
    document["graphicsApi"] = key;
    json& section = document[key];
    if (section.is_object()) {
        if (const auto scene = section.find("scene"); scene != section.end()) {
            const auto [rootScene, added] = document.emplace("scene", *scene);
            if (added) {
                for (const char* moved : {"clearColor", "camera"}) {
                    if (const auto value = section.find(moved); value != section.end()) {
                        (*rootScene)[moved] = std::move(*value);
                    }
                }
            }
        }
    }
    document.erase(key);
    return true;
}

namespace {

// Indexed by the version each step upgrades from.
constexpr std::array<WorkspaceUpgradeStep, 2> kUpgradeSteps{upgradeWorkspaceV0, upgradeWorkspaceV1};

} // namespace

std::span<const WorkspaceUpgradeStep> workspaceUpgradeSteps() {
    return kUpgradeSteps;
}
