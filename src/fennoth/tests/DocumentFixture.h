#pragma once
// The framework around a document in the viewer's tests: a recording kernel
// and resource manager (FrameworkFixture), the Renderer that document
// textures register with, and the viewer's programs cached by name as
// start-up caches them, each declaring the parameters the renderer sets.

#include "fennoth/document/DocumentTexture.h"
#include "fennoth/render/DocumentRenderer.h"
#include "fennoth/render/TextureProgramName.h"
#include "vandril/app/Application.h"
#include "vandril/app/Renderer.h"
#include "vandril/core/EmbeddedFile.h"
#include "vandril/core/Hash.h"
#include "vandril/core/TaskManager.h"
#include "vandril/render/ResourceManager.h"
#include "vandril/tests/support/FrameworkFixture.h"

#include <cstring>
#include <future>
#include <vector>
#include <memory>
#include <string_view>

namespace viewer_test {

inline constexpr std::string_view kTextureProgram =
    "constant gColorToggle float4\nconstant gColorMinMax float2\nconstant gAlphaMinMax float2\n"
    "constant gEncodeSrgb float\nconstant gObjectToScreen float3x3\ntexture sTex 2d\nsampler sTexSampler\n";
inline constexpr std::string_view kBackgroundProgram =
    "constant gDocumentSize float2\nconstant gObjectToScreen float3x3\n";

class DocumentFixture : public FrameworkFixture {
public:
    DocumentFixture() {
        Application& app = *Application::instance();
        static const std::filesystem::path texturePath = "viewer-texture.vs";
        static const std::filesystem::path backgroundPath = "viewer-background.vs";
        const EmbeddedFile rows[] = {
            {&texturePath, reinterpret_cast<const uint8_t*>(kTextureProgram.data()), kTextureProgram.size()},
            {&backgroundPath, reinterpret_cast<const uint8_t*>(kBackgroundProgram.data()), kBackgroundProgram.size()},
        };
        app.resourceManager->fileCache().addFiles(rows);
        for (uint8_t type = 1; type <= 7; ++type) {
            for (pixtype::Format kind : {pixtype::Format::R8_UNORM, pixtype::Format::R8_UINT, pixtype::Format::R8_SINT}) {
                cacheProgram(textureProgramName(TextureType(type), kind), L"viewer-texture.vs");
            }
        }
        cacheProgram("DocumentBackground", L"viewer-background.vs");
        cacheProgram("ImageBackground", L"viewer-background.vs");
        app.renderer = std::make_unique<Renderer>(kernel);
    }
    ~DocumentFixture() {
        Application& app = *Application::instance();
        app.renderer.reset();
    }

    static void cacheProgram(std::string_view name, const wchar_t* file) {
        ShaderDesc desc;
        desc.name = HashedString(name);
        desc.stageFiles[0] = file;
        Application::instance()->resourceManager->getShader(
            std::move(desc), ResourceManager::kShareByName | ResourceManager::kLoadSynchronously);
    }

    // Takes the renderers registered meanwhile in, initializing them.
    static void takeRenderersIn() { Application::instance()->renderer->processTasks(); }

    template <size_t N>
    static std::array<float, N> constantOf(const Material& material, std::string_view name) {
        std::array<float, N> values{};
        const auto* entry = material.constants().find(hashString(name));
        if (entry != nullptr && !entry->object.empty()) {
            std::memcpy(values.data(), entry->object.data(), sizeof values);
        }
        return values;
    }
};

// Holds every worker of a pool until opened, so that tasks queued meanwhile wait.
class PoolGate {
public:
    explicit PoolGate(TaskManager& pool) {
        const std::shared_future<void> opened = gate_.get_future().share();
        for (size_t i = 0; i < pool.workerCount(); ++i) {
            held_.push_back(pool.addTask(0, [opened] { opened.wait(); }));
        }
    }
    ~PoolGate() { open(); }
    void open() {
        if (!opened_) {
            opened_ = true;
            gate_.set_value();
        }
    }

private:
    std::promise<void> gate_;
    std::vector<std::future<void>> held_;
    bool opened_ = false;
};

} // namespace viewer_test
