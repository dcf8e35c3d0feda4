// A scene object whose vertex stage reads an input that the meshes do not
// supply, over the real back end: its program fails like a compile error, and
// the scene window shows it as the object's error (the list's error icon and
// a line in its Errors section naming the input).

#include "../ImguiReadBack.h"
#include "PlaygroundFixture.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace zarn_test {
namespace {

namespace fs = std::filesystem;

class UnsuppliedVertexInputTest : public PlaygroundFixture {
protected:
    UnsuppliedVertexInputTest() : PlaygroundFixture("trelvin-vertex-input-test", 2) {}

    // A workspace of one selected object over the given vertex stage, its
    // program's load finished (ready or failed).
    SceneObjectController& objectWith(const char* vertex) {
        WorkspaceScene scene;
        auto object = std::make_unique<SceneObject>();
        object->id = 1;
        object->name = "Unsupplied";
        object->stageFiles[0] = directory / "object.vertex.hlsl";
        object->stageFiles[4] = directory / "object.pixel.hlsl";
        write("object.vertex.hlsl", vertex);
        write("object.pixel.hlsl", kRedPixel);
        scene.objects.push_back(std::move(object));
        open(std::move(scene));
        SceneObjectController& controller = *workspace->controllers[0];
        workspace->selectedController = &controller;
        workspace->scene.selectedObject = &controller.sceneObject;
        // The loader finishes on a worker; the resource takes its program in
        // a callback on this thread.
        const std::shared_ptr<ShaderResource>& resource = controller.sceneObject.shader;
        const auto finished = [&] {
            const LoaderState state = resource->loader() ? resource->loader()->state() : LoaderState::Failed;
            return (state == LoaderState::Ready || state == LoaderState::Failed) && resource->get();
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (resource && !finished() && std::chrono::steady_clock::now() < deadline) {
            tasks->waitUntilIdle();
            tasks->processCallbacks();
        }
        kernel->beginFrame();
        kernel->endFrame();
        return controller;
    }
};

struct UnsuppliedCase {
    const char* name;
    const char* vertex;
    const char* line;
};

TEST_F(UnsuppliedVertexInputTest, IsShownAsTheObjectsError) {
    const UnsuppliedCase cases[] = {
        {"COLOR",
         "struct VOut { float4 pos : SV_Position; float4 colour : COLOR; };\n"
         "VOut vsmain(float3 pos : POSITION, float4 colour : COLOR) {\n"
         "    VOut o; o.pos = float4(pos.xy, 0.5, 1); o.colour = colour; return o;\n"
         "}\n",
         "The vertex stage reads COLOR0, which the mesh does not supply"},
        {"SV_Position", "float4 vsmain(float4 pos : SV_Position) : SV_Position { return pos; }\n",
         "The vertex stage reads SV_Position0, which the mesh does not supply"},
    };
    const ImVec4 errorColour(1.0f, 0.2f, 0.2f, 1.0f);
    for (const UnsuppliedCase& c : cases) {
        SceneObjectController& controller = objectWith(c.vertex);
        ASSERT_TRUE(controller.sceneObject.shader) << c.name;
        ASSERT_NE(controller.sceneObject.shader->loader(), nullptr) << c.name;
        EXPECT_EQ(controller.sceneObject.shader->loader()->state(), LoaderState::Failed) << c.name;
        const std::shared_ptr<Shader>& shader = controller.sceneObject.shader->get();
        ASSERT_TRUE(shader) << c.name;
        EXPECT_FALSE(shader->isValid()) << c.name;
        EXPECT_EQ(shader->errorCount, 1) << c.name;

        ImguiHarness imgui(ImVec2(1600.0f, 4000.0f));
        const auto draw = [this] { workspace->sceneUI.draw(); };
        imgui.bareFrame(draw);
        const std::string shown = drawn::loggedFrame(imgui, draw);
        EXPECT_NE(shown.find(c.line), std::string::npos) << c.name << ":\n" << shown;
        EXPECT_NE(shown.find("Errors (1)"), std::string::npos) << c.name << ":\n" << shown;
        EXPECT_EQ(drawn::glyphs(drawn::window("ListFrame"), errorColour).size(), 1u) << c.name;
    }
}

// An object whose vertex stage reads only what the meshes supply compiles
// and shows no error.
TEST_F(UnsuppliedVertexInputTest, SuppliedInputsCompile) {
    SceneObjectController& controller = objectWith(
        "float4 vsmain(float3 pos : POSITION, float3 n : NORMAL, float2 uv : TEXCOORD0) : SV_Position"
        " { return float4(pos.xy + n.xy * uv.x, 0.5, 1); }\n");
    ASSERT_TRUE(controller.sceneObject.shader);
    EXPECT_EQ(controller.sceneObject.shader->loader()->state(), LoaderState::Ready);
    const std::shared_ptr<Shader>& shader = controller.sceneObject.shader->get();
    ASSERT_TRUE(shader);
    EXPECT_TRUE(shader->isValid());
    EXPECT_EQ(shader->errorCount, 0);
}

} // namespace
} // namespace zarn_test
