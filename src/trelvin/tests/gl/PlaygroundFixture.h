#pragma once
// What the playground's tests over the real back end share: a scratch folder
// for stage files, the task manager and resource manager a workspace loads its
// programs through, and the default program and texture every workspace
// falls back to.

#include "trelvin/workspace/Workspace.h"
#include "vandril/app/Renderer.h"
#include "vandril/core/TaskManager.h"
#include "vandril/render/ResourceManager.h"
#include "zarn/tests/KernelTestSupport.h"

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace zarn_test {

inline const char* const kVertex = R"(
float4 vsmain(float3 pos : POSITION) : SV_Position { return float4(pos.xy, 0.5, 1); }
)";

inline const char* const kRedPixel =
    "float4 psmain(float4 pos : SV_Position) : SV_Target { return float4(1, 0, 0, 1); }\n";

class PlaygroundFixture : public KernelTest {
protected:
    // `folder` names the scratch folder (the process id is added); `workers`
    // is the task manager's thread count.
    PlaygroundFixture(std::string folder, size_t workers) : folderName_(std::move(folder)), workers_(workers) {}

    void SetUp() override {
        KernelTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        directory = std::filesystem::temp_directory_path() / (folderName_ + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(directory);
        tasks = std::make_unique<TaskManager>(workers_);
        tasks->addCallbackQueue(1);
        manager = std::make_unique<ResourceManager>(tasks.get(), kernel.get());
        ShaderDesc desc;
        desc.name = HashedString(std::string_view("Default"));
        desc.stageFiles[0] = write("default.vertex.hlsl", kVertex);
        desc.stageFiles[4] = write("default.pixel.hlsl", kRedPixel);
        defaultShader = manager->getShader(std::move(desc), ResourceManager::kShareByName |
                                                                ResourceManager::kLoadSynchronously);
        TextureDesc black;
        black.name = HashedString(std::string_view("BlackOpaque"));
        const hostimg::UniqueTexture texels = Renderer::blackOpaqueTexels();
        defaultTexture = manager->createTextureResource(std::move(black), texels);
    }

    void TearDown() override {
        workspace.reset();
        defaultShader.reset();
        defaultTexture.reset();
        manager.reset();
        tasks.reset();
        KernelTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    std::wstring write(const std::string& name, std::string_view text) {
        std::ofstream(directory / name, std::ios::binary | std::ios::trunc) << text;
        return (directory / name).wstring();
    }

    // Makes `workspace` the workspace of `scene` over this fixture's resources.
    void open(WorkspaceScene&& scene) {
        workspace = std::make_unique<Workspace>(
            std::filesystem::path(), std::move(scene),
            WorkspaceResources{defaultShader, kernel->createSampler(SamplerDesc{}), defaultTexture, manager.get(),
                               kernel.get()});
    }

    std::filesystem::path directory;
    std::unique_ptr<TaskManager> tasks;
    std::unique_ptr<ResourceManager> manager;
    std::shared_ptr<ShaderResource> defaultShader;
    std::shared_ptr<TextureResource> defaultTexture;
    std::unique_ptr<Workspace> workspace;

private:
    std::string folderName_;
    size_t workers_;
};

} // namespace zarn_test
