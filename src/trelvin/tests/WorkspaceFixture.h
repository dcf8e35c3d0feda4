#pragma once
// Shared set-up of the playground's workspace, file and controller tests: the
// engine's recording back end and resource fixture, the resources every
// workspace is given (a "Default" program cached by name, a default sampler,
// a "BlackOpaque" texture) and a scratch folder for stage and workspace files.

#include "ResourceTestSupport.h"
#include "trelvin/workspace/Workspace.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>

class WorkspaceFixture : public ResourceFixture {
public:
    explicit WorkspaceFixture(GraphicsApi api = GraphicsApi::Direct3D11) : ResourceFixture(api) {
        static int instances = 0;
        directory = std::filesystem::temp_directory_path() /
                    ("trelvin-test-" + std::to_string(::getpid()) + "-" + std::to_string(++instances));
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        embed("default.vs", "constant gObjectToWorld float3x4\ntexture defaultTexture 2d\n");
        embed("default.ps", "constant tint float4\n");
        defaultShader =
            manager.getShader(programDesc("Default", L"default.vs", L"default.ps"),
                              ResourceManager::kShareByName | ResourceManager::kLoadSynchronously);
        defaultSampler = kernel.createSampler(SamplerDesc{});
        TextureDesc black;
        black.name = HashedString(std::string_view("BlackOpaque"));
        defaultTexture = manager.createTextureResource(std::move(black), {});
    }
    ~WorkspaceFixture() {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    WorkspaceResources resources() {
        return {defaultShader, defaultSampler, defaultTexture, &manager, &kernel};
    }
    std::unique_ptr<Workspace> workspaceOf(WorkspaceScene&& scene, std::filesystem::path path = {}) {
        return std::make_unique<Workspace>(std::move(path), std::move(scene), resources());
    }

    // Writes a stage file in the recording back end's declaration language.
    std::filesystem::path writeStage(const std::string& name, std::string_view text) {
        const std::filesystem::path file = directory / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    static std::string readFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path directory;
    std::shared_ptr<ShaderResource> defaultShader;
    std::shared_ptr<Sampler> defaultSampler;
    std::shared_ptr<TextureResource> defaultTexture;
};

// A scene of objects with the given ids, named after them.
inline WorkspaceScene sceneWithIds(std::initializer_list<int32_t> ids) {
    WorkspaceScene scene;
    for (const int32_t id : ids) {
        auto object = std::make_unique<SceneObject>();
        object->id = id;
        object->name = "Loaded" + std::to_string(id);
        scene.objects.push_back(std::move(object));
    }
    return scene;
}
