// The engine over the real plug-in: the resource manager loads a program
// from stage files on disk, a Material binds its texture and sampler, the
// built-in meshes are drawn, and an edited stage file reaches the pixels.

#include "zarn/tests/KernelTestSupport.h"

#include "vandril/core/TaskManager.h"
#include "vandril/render/Material.h"
#include "vandril/render/MeshPrimitives.h"
#include "vandril/render/ResourceManager.h"

#include <glm/gtc/matrix_transform.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace zarn_test {
namespace {

namespace fs = std::filesystem;

const char* kVertex = R"(
struct VsIn { float3 pos : POSITION; float2 uv : TEXCOORD0; };
struct VsOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
float4x4 gTransform;
VsOut vsmain(VsIn i) { VsOut o; o.pos = mul(gTransform, float4(i.pos, 1)); o.uv = i.uv; return o; }
)";

// Front faces show the texture (green) times `scale`, back faces red.
std::string pixelSource(const char* scale) {
    return std::string(R"(
struct VsOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
Texture2D gTexture : register(t0);
SamplerState gSampler : register(s0);
float4 psmain(VsOut i, bool front : SV_IsFrontFace) : SV_Target {
    return front ? gTexture.Sample(gSampler, i.uv) * )") + scale + R"( : float4(1, 0, 0, 1);
}
)";
}

constexpr uint32_t kRed = rgba(255, 0, 0, 255);

void writeFile(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class EngineEndToEndTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        directory = fs::temp_directory_path() / ("zarn-engine-test-" + std::to_string(::getpid()));
        fs::create_directories(directory);
        writeFile(directory / "e2e.vertex.hlsl", kVertex);
        writeFile(directory / "e2e.pixel.hlsl", pixelSource("1.0"));
        // Depth-tested, nothing culled: only the depth test hides back faces.
        RasterStateDesc raster;
        raster.cullEnabled = false;
        kernel->defaultRenderStates = kernel->createRenderStateSet(BlendStateDesc{}, DepthStencilStateDesc{}, raster);
        tasks = std::make_unique<TaskManager>(3);
        tasks->addCallbackQueue(1);
        manager = std::make_unique<ResourceManager>(tasks.get(), kernel.get());
    }
    void TearDown() override {
        manager.reset();
        tasks.reset();
        KernelTest::TearDown();
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }

    // One frame as the main loop runs it: installs finished loads, then draws.
    std::vector<uint32_t> frame(const Material& material, const Mesh& mesh, const glm::mat4& transform) {
        tasks->processCallbacks();
        const float black[4] = {0, 0, 0, 1};
        kernel->beginFrame();
        kernel->clear(ClearColor | ClearDepth | ClearStencil, black);
        material.bind(*kernel);
        if (const auto& shader = kernel->boundShader.value) {
            kernel->setConstant(shader->findConstant("gTransform"), ShaderConstant(transform));
        }
        mesh.draw(*kernel, 1);
        kernel->endFrame();
        return backBuffer();
    }

    fs::path directory;
    std::unique_ptr<TaskManager> tasks;
    std::unique_ptr<ResourceManager> manager;
};

TEST_F(EngineEndToEndTest, MeshesShowFrontFacesAndEditsReachThePixels) {
    ShaderDesc desc;
    desc.name = HashedString("EndToEnd");
    desc.stageFiles[0] = (directory / "e2e.vertex.hlsl").wstring();
    desc.stageFiles[4] = (directory / "e2e.pixel.hlsl").wstring();
    std::shared_ptr<ShaderResource> program = manager->getShader(std::move(desc), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(program->get() && program->get()->isValid()) && std::chrono::steady_clock::now() < deadline) {
        tasks->waitUntilIdle();
        tasks->processCallbacks();
    }
    ASSERT_TRUE(program->get() && program->get()->isValid());

    Material material(program);
    material.setTexture(HashedString("gTexture").hash(), makeTexture(1, 1, {kGreen}));
    material.setSampler(HashedString("gSampler").hash(), HashedString("gTexture").hash(), pointSampler());
    MeshPrimitives meshes(kernel.get());

    const glm::mat4 inFront = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 0.5f));
    // Turned to show three faces; scaled so that every corner stays inside
    // the depth range (a cut-open mesh would show its inside).
    const glm::mat4 turned = inFront * glm::rotate(glm::mat4(1.0f), 0.7f, glm::normalize(glm::vec3(1, 1, 0))) *
                             glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
    // A plane facing +y, tilted towards the viewer so its top shows.
    const glm::mat4 tilted = inFront * glm::rotate(glm::mat4(1.0f), -0.6f, glm::vec3(1, 0, 0)) *
                             glm::scale(glm::mat4(1.0f), glm::vec3(0.4f, 0.4f, 0.4f));
    const struct {
        MeshPrimitive mesh;
        glm::mat4 transform;
    } rows[] = {
        {MeshPrimitive::Cube, turned},          {MeshPrimitive::FullscreenQuad, inFront},
        {MeshPrimitive::FullscreenTriangle, inFront}, {MeshPrimitive::PlaneXZ, tilted},
        {MeshPrimitive::UvSphere, turned},      {MeshPrimitive::Triangle, inFront},
    };
    for (const auto& row : rows) {
        const std::vector<uint32_t> image = frame(material, meshes.mesh(row.mesh), row.transform);
        const std::string name(meshPrimitiveName(row.mesh));
        EXPECT_EQ(std::count(image.begin(), image.end(), kRed), 0) << name << " shows back faces";
        EXPECT_GT(std::count(image.begin(), image.end(), kGreen), 0) << name << " shows nothing";
    }

    // The texture's colour halved.
    writeFile(directory / "e2e.pixel.hlsl", pixelSource("float4(0.5, 0.5, 0.5, 1)"));
    const uint32_t halved = rgba(0, 128, 0, 255);
    const auto editDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<uint32_t> image;
    do {
        // The monitor reports a change once its folder was quiet for 100 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        manager->fileSystemMonitor().update();
        tasks->waitUntilIdle();
        image = frame(material, meshes.mesh(MeshPrimitive::FullscreenQuad), inFront);
    } while (pixel(image, 64, 48) != halved && std::chrono::steady_clock::now() < editDeadline);
    EXPECT_EQ(pixel(image, 64, 48), halved);
}

} // namespace
} // namespace zarn_test
