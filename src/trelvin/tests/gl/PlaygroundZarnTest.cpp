// The scene-object controller over the real back end: programs compiled from
// HLSL stage files on disk, bindings built from its reflection, user constant
// buffers filled in register layout and read back as pixels.

#include "../ImguiReadBack.h"
#include "PlaygroundFixture.h"
#include "trelvin/parameters/ParameterTree.h"
#include "trelvin/workspace/WorkspaceFile.h"
#include "vandril/render/MeshPrimitives.h"
#include "support/LogCapture.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>
#include <unistd.h>

namespace zarn_test {
namespace {

namespace fs = std::filesystem;

// Shows one of the buffer's members as a colour, chosen by `mode`.
const char* kValuesPixel = R"(
int mode;
float gTime;
float3x4 gObjectToWorld;
cbuffer Values {
    float3x3 m;
    float a[3];
    bool3 flags;
    row_major float3x3 r;
};
float4 psmain(float4 pos : SV_Position) : SV_Target {
    float unused = gTime * gObjectToWorld._11 * 0.0;
    if (mode == 0) return float4(m._12, m._22, m._32, 1 + unused);
    if (mode == 1) return float4(a[2], 0, 0, 1);
    if (mode == 2) return float4(flags.x ? 1 : 0, flags.y ? 1 : 0, flags.z ? 1 : 0, 1);
    return float4(r._12, r._22, r._32, 1);
}
)";

const char* kGreenPixel =
    "float4 psmain(float4 pos : SV_Position) : SV_Target { return float4(0, 1, 0, 1); }\n";

class PlaygroundZarnTest : public PlaygroundFixture {
protected:
    PlaygroundZarnTest() : PlaygroundFixture("trelvin-zarn-test", 3) {}

    void SetUp() override {
        PlaygroundFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        meshes = std::make_unique<MeshPrimitives>(kernel.get());
    }
    void TearDown() override {
        workspace.reset();
        meshes.reset();
        PlaygroundFixture::TearDown();
    }

    // A workspace of one object over the given pixel stage, its program compiled
    // (or, when it is not to compile, its compilation over with its messages).
    SceneObjectController& objectWith(const char* pixel, std::string name = "Values", const char* vertex = kVertex,
                                      bool compiles = true) {
        WorkspaceScene scene;
        auto object = std::make_unique<SceneObject>();
        object->id = 1;
        object->name = std::move(name);
        object->stageFiles[0] = directory / "object.vertex.hlsl";
        object->stageFiles[4] = directory / "object.pixel.hlsl";
        write("object.vertex.hlsl", vertex);
        write("object.pixel.hlsl", pixel);
        scene.objects.push_back(std::move(object));
        return compiled(std::move(scene), compiles);
    }

    // The workspace of `scene`, its first object's program compiled (or, when it
    // is not to compile, its compilation over with its messages).
    SceneObjectController& compiled(WorkspaceScene&& scene, bool compiles = true) {
        open(std::move(scene));
        SceneObjectController& controller = *workspace->controllers[0];
        const auto done = [&controller, compiles] {
            const std::shared_ptr<Shader>& shader = controller.sceneObject.shader->get();
            return shader && (compiles ? shader->isValid() : !shader->messages.empty());
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            tasks->waitUntilIdle();
            tasks->processCallbacks();
        }
        const std::shared_ptr<Shader>& shader = controller.sceneObject.shader->get();
        EXPECT_TRUE(shader && shader->isValid() == compiles)
            << (shader && !shader->messages.empty() ? shader->messages[0].text : std::string("no program"));
        return controller;
    }

    // The workspace reopened from a file in the scratch folder.
    SceneObjectController& reopened(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        WorkspaceReadStatus status = WorkspaceReadStatus::Read;
        std::optional<WorkspaceScene> scene = readWorkspaceJson(status, GraphicsApi::Direct3D11, in, directory);
        EXPECT_TRUE(scene) << int(status);
        return compiled(scene ? std::move(*scene) : WorkspaceScene());
    }

    // One frame as the preview draws the object: its program, its bindings, its
    // textures and samplers, the quad.
    std::vector<uint32_t> frame(SceneObjectController& controller) {
        tasks->processCallbacks();
        const float black[4] = {0, 0, 0, 1};
        kernel->beginFrame();
        kernel->clear(ClearColor | ClearDepth | ClearStencil, black);
        kernel->setShader(controller.sceneObject.shader->get());
        controller.bind(*kernel, *workspace);
        for (const TextureEntry& entry : controller.sceneObject.textures) {
            kernel->setTexture(entry.key, entry.texture ? entry.texture->get() : nullptr);
        }
        for (const SamplerEntry& entry : controller.sceneObject.samplers) {
            kernel->setSampler(entry.key, entry.sampler);
        }
        meshes->mesh(MeshPrimitive::FullscreenQuad).draw(*kernel, 1);
        kernel->endFrame();
        return backBuffer();
    }

    ConstantEntry& member(SceneObjectController& controller, std::string_view name) {
        for (ConstantBufferEntry& buffer : controller.sceneObject.constantBuffers) {
            for (ConstantEntry& entry : buffer.members) {
                if (entry.key.name.characters() == name) {
                    buffer.dirty = true;
                    return entry;
                }
            }
        }
        ADD_FAILURE() << "no member " << name;
        static ConstantEntry none;
        return none;
    }

    static bool near(uint32_t actual, uint32_t expected) {
        for (int shift = 0; shift < 32; shift += 8) {
            if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 1) {
                return false;
            }
        }
        return true;
    }

    std::unique_ptr<MeshPrimitives> meshes;
};

TEST_F(PlaygroundZarnTest, ReflectionGivesEntriesByteOffsetsAndMatrixClasses) {
    SceneObjectController& controller = objectWith(kValuesPixel);
    ASSERT_EQ(controller.sceneObject.constants.size(), 1u); // gTime and gObjectToWorld are scene globals
    EXPECT_EQ(controller.sceneObject.constants[0].key.name.characters(), "mode");
    ASSERT_EQ(controller.sceneObject.constantBuffers.size(), 1u);
    const ConstantBufferEntry& buffer = controller.sceneObject.constantBuffers[0];
    EXPECT_TRUE(buffer.dirty);
    EXPECT_EQ(member(controller, "a").key.index, 48);
    EXPECT_EQ(member(controller, "flags").key.index, 84); // in the register of a[2], behind it
    EXPECT_EQ(member(controller, "r").key.index, 96);
    EXPECT_FALSE(member(controller, "m").rowMajor);
    EXPECT_TRUE(member(controller, "r").rowMajor);
}

TEST_F(PlaygroundZarnTest, BufferMembersReachThePixelsInRegisterLayout) {
    SceneObjectController& controller = objectWith(kValuesPixel);
    member(controller, "m").value =
        glm::mat3(glm::vec3(0, 0, 0), glm::vec3(0.25f, 0.5f, 0.75f), glm::vec3(0));
    ShaderConstant array(ShaderConstantType::Float, 3);
    const float elements[3] = {0.0f, 0.0f, 0.5f};
    std::memcpy(array.data(), elements, sizeof elements);
    member(controller, "a").value = std::move(array);
    member(controller, "flags").value = glm::bvec3(true, false, true);
    member(controller, "r").value =
        glm::mat3(glm::vec3(0.1f, 0.2f, 0.3f), glm::vec3(0.4f, 0.5f, 0.6f), glm::vec3(0.7f, 0.8f, 0.9f));

    const struct {
        int32_t mode;
        uint32_t expected;
    } rows[] = {
        {0, rgba(64, 128, 191, 255)},  // column 1 of the float3x3
        {1, rgba(128, 0, 0, 255)},     // a[2]
        {2, rgba(255, 0, 255, 255)},   // the bool3 behind the array, in a[2]'s register
        {3, rgba(102, 128, 153, 255)}, // column 1 of the row_major float3x3, as set
    };
    for (const auto& row : rows) {
        controller.sceneObject.constants.at(0).value = row.mode;
        const std::vector<uint32_t> image = frame(controller);
        EXPECT_TRUE(near(pixel(image, 64, 48), row.expected))
            << "mode " << row.mode << ": " << std::hex << pixel(image, 64, 48);
    }
}

TEST_F(PlaygroundZarnTest, ObjectNamedDefaultDrawsItsOwnPixelStage) {
    SceneObjectController& controller = objectWith(kGreenPixel, "Default");
    EXPECT_NE(controller.sceneObject.shader, defaultShader);
    EXPECT_EQ(pixel(frame(controller), 64, 48), rgba(0, 255, 0, 255));
}

const char* kTintPixel =
    "float tint;\nfloat4 psmain(float4 pos : SV_Position) : SV_Target { return float4(tint, 0, 0, 1); }\n";
const char* kBrokenPixel =
    "float tint;\nfloat4 psmain(float4 pos : SV_Position) : SV_Target { return tint }\n";

TEST_F(PlaygroundZarnTest, StageFileEditsRebuildTheListsAndRestoreRememberedValues) {
    SceneObjectController& controller = objectWith(kTintPixel);
    ASSERT_EQ(controller.sceneObject.constants.size(), 1u);
    ConstantEntry& tint = controller.sceneObject.constants[0];
    tint.value = 1.0f;
    controller.sceneObject.rememberedConstants[tint.key.name.hash()] = {tint.value, 0.0f, 1.0f, tint.key.name};

    // The monitor reports a change once its folder was quiet for 100 ms.
    const auto waitFor = [&](auto&& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            manager->fileSystemMonitor().update();
            tasks->waitUntilIdle();
            tasks->processCallbacks();
        }
        return done();
    };
    const auto shader = [&] { return controller.sceneObject.shader->get(); };
    const auto compiledSince = [&](int64_t time) {
        return [&, time] { return shader() && shader()->compileTime > time; };
    };

    int64_t before = shader()->compileTime;
    write("object.pixel.hlsl", kBrokenPixel);
    ASSERT_TRUE(waitFor(compiledSince(before)));
    EXPECT_FALSE(shader()->isValid());
    EXPECT_TRUE(controller.sceneObject.constants.empty());

    before = shader()->compileTime;
    write("object.pixel.hlsl", kTintPixel);
    ASSERT_TRUE(waitFor(compiledSince(before)));
    ASSERT_EQ(controller.sceneObject.constants.size(), 1u);
    EXPECT_EQ(pixel(frame(controller), 64, 48), rgba(255, 0, 0, 255));
}

const char* kTwoBuffersPixel = R"(
cbuffer First { float4 x; };
cbuffer Second { float4 y; };
float4 psmain(float4 pos : SV_Position) : SV_Target { return x + y; }
)";

TEST_F(PlaygroundZarnTest, EditInTheSecondOfTwoBuffersReachesTheGpu) {
    SceneObjectController& controller = objectWith(kTwoBuffersPixel);
    ASSERT_EQ(controller.sceneObject.constantBuffers.size(), 2u);
    member(controller, "x").value = glm::vec4(0, 0, 0, 1);
    member(controller, "y").value = glm::vec4(0, 0, 1, 0);
    EXPECT_EQ(pixel(frame(controller), 64, 48), rgba(0, 0, 255, 255));

    member(controller, "y").value = glm::vec4(0, 1, 0, 0);
    controller.sceneObject.constantBuffers[0].dirty = false; // only the second changed
    EXPECT_EQ(pixel(frame(controller), 64, 48), rgba(0, 255, 0, 255));
}

const char* kPalettePixel = R"(
cbuffer Palette : register(b0) { float4 colors[2]; };
float4 gTint[2];
float4 psmain(float4 pos : SV_Position) : SV_Target { return colors[1] + gTint[1]; }
)";

// Element 1 of an array in a buffer and of a loose array, edited, saved and
// reopened: the reopened workspace draws them again.
TEST_F(PlaygroundZarnTest, ArrayElementsEditedAndSavedAreDrawnAfterTheWorkspaceIsReopened) {
    SceneObjectController& controller = objectWith(kPalettePixel, "Palette");
    ASSERT_EQ(controller.sceneObject.constants.size(), 1u);
    ShaderConstant& tint = controller.sceneObject.constants[0].value;
    ASSERT_EQ(tint.count(), 2u);
    static_cast<glm::vec4*>(tint.data())[1] = glm::vec4(0, 1, 0, 1);
    ShaderConstant& colors = member(controller, "colors").value;
    ASSERT_EQ(colors.count(), 2u);
    static_cast<glm::vec4*>(colors.data())[1] = glm::vec4(1, 0, 0, 0);
    EXPECT_EQ(pixel(frame(controller), 64, 48), rgba(255, 255, 0, 255));
    ASSERT_TRUE(workspace->save(directory / "palette", GraphicsApi::Direct3D11));

    SceneObjectController& back = reopened(directory / "palette.qkzarn");
    EXPECT_EQ(pixel(frame(back), 64, 48), rgba(255, 255, 0, 255));
}

const char* kPerObjectVertex = R"(
cbuffer PerObject : register(b0) { float4x4 World; };
float4 vsmain(float3 pos : POSITION) : SV_Position { return mul(World, float4(pos.xy, 0.5, 1)); }
)";
const char* kPerObjectPixel = R"(
cbuffer PerObject : register(b0) { float4 Color; };
float4 psmain(float4 pos : SV_Position) : SV_Target { return Color; }
)";

// Buffers of one name with other members in each stage: each stage reads its
// own values, and a workspace of one entry for the name reaches both.
TEST_F(PlaygroundZarnTest, SameNamedBuffersOfTwoStagesEachGetTheirOwnMembersValues) {
    write("object.vertex.hlsl", kPerObjectVertex);
    write("object.pixel.hlsl", kPerObjectPixel);
    std::ofstream(directory / "object.qkzarn") << R"({"graphicsApi": "directx11", "version": 2, "scene": {"objects": [
        {"id": 1, "name": "PerObject", "shader": {
         "stages": {"vertex": {"file": "object.vertex.hlsl", "entryPoint": "vsmain"},
                    "pixel": {"file": "object.pixel.hlsl", "entryPoint": "psmain"}},
         "constantBuffers": {"PerObject": {
             "World": {"type": 28, "value": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]},
             "Color": {"type": 15, "value": [0, 1, 0, 1]}}}}}]}})";
    SceneObjectController& controller = reopened(directory / "object.qkzarn");
    ASSERT_EQ(controller.sceneObject.constantBuffers.size(), 2u);
    EXPECT_EQ(controller.sceneObject.constantBuffers[0].members.at(0).key.name.characters(), "World");
    EXPECT_EQ(controller.sceneObject.constantBuffers[1].members.at(0).key.name.characters(), "Color");
    EXPECT_EQ(pixel(frame(controller), 64, 48), rgba(0, 255, 0, 255));

    member(controller, "Color").value = glm::vec4(0, 0, 1, 1);
    EXPECT_EQ(pixel(frame(controller), 64, 48), rgba(0, 0, 255, 255));
}

// Both stages read PerObject.Color, each from its own buffer of that name:
// the vertex stage hands it on, and the pixel stage shows it on the left half
// and its own on the right.
const char* kColorOfBothVertex = R"(
cbuffer PerObject : register(b0) { float4x4 World; float4 Color; };
struct Out { float4 pos : SV_Position; float4 color : COLOR0; };
Out vsmain(float3 pos : POSITION) {
    Out o;
    o.pos = mul(World, float4(pos.xy, 0.5, 1));
    o.color = Color;
    return o;
}
)";
const char* kColorOfBothPixel = R"(
cbuffer PerObject : register(b0) { float4 Color; };
float4 psmain(float4 pos : SV_Position, float4 color : COLOR0) : SV_Target { return pos.x < 64 ? color : Color; }
)";

glm::vec4 vec4Of(const ShaderConstant& value) {
    glm::vec4 result(0.0f);
    if (value.type() == ShaderConstantType::Float4) {
        std::memcpy(&result, value.data(), sizeof result);
    }
    return result;
}

// A member name of buffers of one name holds one value: Parameters shows a
// header per buffer, one edit of Color in the pixel stage's header changes the
// vertex stage's Color too, both stages draw it, a recompiled stage keeps it,
// and the saved file keeps it for both.
TEST_F(PlaygroundZarnTest, OneEditOfAMemberBothStagesDeclareReachesBothStagesAndTheFile) {
    write("object.vertex.hlsl", kColorOfBothVertex);
    write("object.pixel.hlsl", kColorOfBothPixel);
    std::ofstream(directory / "object.qkzarn") << R"({"graphicsApi": "directx11", "version": 2, "scene": {"objects": [
        {"id": 1, "name": "PerObject", "shader": {
         "stages": {"vertex": {"file": "object.vertex.hlsl", "entryPoint": "vsmain"},
                    "pixel": {"file": "object.pixel.hlsl", "entryPoint": "psmain"}},
         "constantBuffers": {"PerObject": {
             "World": {"type": 28, "value": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]},
             "Color": {"type": 15, "value": [0, 1, 0, 1]}}}}}]}})";
    SceneObjectController& controller = reopened(directory / "object.qkzarn");
    std::vector<ConstantBufferEntry>& buffers = controller.sceneObject.constantBuffers;
    ASSERT_EQ(buffers.size(), 2u);
    ASSERT_EQ(buffers[0].members.size(), 2u);
    ASSERT_EQ(buffers[1].members.size(), 1u);
    const auto colors = [&](SceneObjectController& object) {
        const std::vector<uint32_t> image = frame(object);
        return std::array<uint32_t, 2>{pixel(image, 32, 48), pixel(image, 96, 48)};
    };
    const uint32_t green = rgba(0, 255, 0, 255);
    const uint32_t yellow = rgba(255, 255, 0, 255);
    EXPECT_EQ(colors(controller), (std::array<uint32_t, 2>{green, green}));

    // The Object tab's buffers: two PerObject headers, each with a Color row;
    // the second header's rows live in an id scope of their own.
    ImguiHarness imgui(ImVec2(1280.0f, 1024.0f));
    ImGui::GetIO().KeyMap[ImGuiKey_Enter] = ImGuiKey_Enter;
    ImGui::GetIO().KeyMap[ImGuiKey_A] = ImGuiKey_A;
    const ParameterTreeContext context{&workspace->parametersUI, ParameterRowFlags::ObjectTab};
    const auto draw = [&] { drawObjectConstantBuffers(controller, context); };
    std::string shown;
    imgui.frame([&] { shown = ImguiHarness::logged(draw); });
    const size_t firstHeader = shown.find("PerObject");
    ASSERT_NE(firstHeader, std::string::npos) << shown;
    EXPECT_NE(shown.find("PerObject", firstHeader + 1), std::string::npos) << shown;

    ImGuiID field = 0;
    imgui.frame([&] {
        ImGui::PushID(1);
        ImGui::PushID("Color");
        ImGui::PushID(0);
        field = ImGui::GetCurrentWindow()->GetID("x");
        ImGui::PopID();
        ImGui::PopID();
        ImGui::PopID();
    });
    const ImVec2 centre = imgui.rectOf(field, draw).GetCenter();
    ASSERT_GT(centre.x, 0.0f);
    // A double click turns the drag field into a text field; Ctrl+A, "1", Enter.
    ImGui::GetIO().MouseDoubleClickTime = 10.0f;
    imgui.click(centre, draw);
    imgui.mouse(centre, true);
    imgui.frame(draw);
    imgui.mouse(centre, false);
    imgui.frame(draw);
    ImGui::GetIO().KeyCtrl = true;
    imgui.pressKey(ImGuiKey_A, draw);
    ImGui::GetIO().KeyCtrl = false;
    imgui.type("1", draw);

    EXPECT_EQ(vec4Of(member(controller, "Color").value), glm::vec4(1, 1, 0, 1));
    ASSERT_EQ(buffers.size(), 2u);
    EXPECT_EQ(buffers[0].members[1].key.name.characters(), "Color");
    EXPECT_EQ(vec4Of(buffers[0].members[1].value), glm::vec4(1, 1, 0, 1)) << "the vertex stage's header";
    EXPECT_EQ(vec4Of(buffers[1].members[0].value), glm::vec4(1, 1, 0, 1)) << "the pixel stage's header";
    EXPECT_TRUE(controller.constantBuffersChanged);
    EXPECT_EQ(colors(controller), (std::array<uint32_t, 2>{yellow, yellow}));

    // A stage that recompiles rebuilds the bindings: both keep the value.
    const int64_t before = controller.sceneObject.shader->get()->compileTime;
    write("object.pixel.hlsl", std::string(kColorOfBothPixel) + "// touched\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const auto recompiled = [&] {
        const std::shared_ptr<Shader>& shader = controller.sceneObject.shader->get();
        return shader && shader->compileTime > before && shader->isValid();
    };
    while (!recompiled() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        manager->fileSystemMonitor().update();
        tasks->waitUntilIdle();
        tasks->processCallbacks();
    }
    ASSERT_TRUE(recompiled());
    EXPECT_EQ(colors(controller), (std::array<uint32_t, 2>{yellow, yellow}));

    ASSERT_TRUE(workspace->save(directory / "saved", GraphicsApi::Direct3D11));
    std::ifstream in(directory / "saved.qkzarn", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t entry = text.find("\"PerObject\": {");
    ASSERT_NE(entry, std::string::npos) << text;
    EXPECT_EQ(text.find("\"PerObject\": {", entry + 1), std::string::npos) << "one entry per buffer name: " << text;

    SceneObjectController& back = reopened(directory / "saved.qkzarn");
    ASSERT_EQ(back.sceneObject.constantBuffers.size(), 2u);
    EXPECT_EQ(colors(back), (std::array<uint32_t, 2>{yellow, yellow}));
}

// A constant declared "static const" is compiled into the program: the back
// end reflects no parameter for it, so the Object tab has no row for it, and
// a buffer whose only member is multiplied by zero is optimised away. A loose
// constant without "static" is a parameter and gets its row.
TEST_F(PlaygroundZarnTest, OnlyUniformConstantsBecomeParameterRows) {
    const char* folded = R"(cbuffer Extra : register(b3) { float4 unused; };
static const float4 gGreen = float4(0.0, 1.0, 0.0, 1.0);
float4 psmain() : SV_TARGET { return gGreen + unused * 0.0; }
)";
    const char* loose = R"(float4 gGreen = float4(0.0, 1.0, 0.0, 1.0);
float4 psmain() : SV_TARGET { return gGreen; }
)";
    struct Case {
        const char* pixel;
        bool row;
    };
    for (const Case& c : {Case{folded, false}, Case{loose, true}}) {
        SceneObjectController& controller = objectWith(c.pixel);
        workspace->selectedController = &controller;
        workspace->scene.selectedObject = &controller.sceneObject;
        EXPECT_EQ(controller.sceneObject.constants.size(), c.row ? 1u : 0u);
        EXPECT_TRUE(controller.sceneObject.constantBuffers.empty());
        ImguiHarness imgui(ImVec2(1280.0f, 1024.0f));
        const auto draw = [this] { workspace->parametersUI.draw(); };
        imgui.bareFrame(draw);
        const std::string shown = drawn::loggedFrame(imgui, draw);
        EXPECT_NE(shown.find("Object"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("gGreen (float4)") != std::string::npos, c.row) << shown;
    }
}

// An error in a file the pixel stage includes belongs to that file: the
// object's message and its row in the Errors table name the included file,
// the line in it and the column of the unknown name, not the stage file.
TEST_F(PlaygroundZarnTest, ErrorInAnIncludedFileIsShownAgainstThatFile) {
    std::string common;
    for (int line = 1; line < 65; ++line) {
        common += "// line " + std::to_string(line) + "\n";
    }
    common += "float4 shade(float4 v) { float4 r = v; r.x = r.y * 2.0 + undefinedThing; return r; }\n";
    const std::wstring included = write("common.fxh", common);
    SceneObjectController& controller = objectWith(
        "#include \"common.fxh\"\nfloat4 psmain(float4 pos : SV_Position) : SV_Target { return shade(pos); }\n",
        "Included", kVertex, false);
    const std::shared_ptr<Shader>& shader = controller.sceneObject.shader->get();
    ASSERT_TRUE(shader);
    ASSERT_FALSE(shader->messages.empty());
    const CompileMessage& first = shader->messages[0];
    EXPECT_EQ(first.file, included);
    EXPECT_EQ(first.line, 65u);
    EXPECT_EQ(first.column, 58u);
    EXPECT_EQ(first.kind, CompileMessageKind::Error);
    for (const CompileMessage& message : shader->messages) {
        EXPECT_NE(message.file, controller.sceneObject.stageFiles[4].wstring()) << message.text;
    }

    workspace->selectedController = &controller;
    workspace->scene.selectedObject = &controller.sceneObject;
    ImguiHarness imgui(ImVec2(1600.0f, 4000.0f));
    const auto draw = [this] { workspace->sceneUI.draw(); };
    imgui.bareFrame(draw);
    ImGui::SetWindowSize(ImGui::FindWindowByName("\xef\x86\xb3  Scene##Window"), ImVec2(1500.0f, 3900.0f));
    imgui.bareFrame(draw);
    const std::string shown = drawn::loggedFrame(imgui, draw);
    EXPECT_NE(shown.find("E error X3004: undeclared identifier 'undefinedThing' 65 58 common.fxh"), std::string::npos) << shown;
}

const char* kSampledPixel = R"(
Texture2D albedo;
SamplerState albedoSampler;
float4 psmain(float4 pos : SV_Position) : SV_Target {
    return float4(albedo.Sample(albedoSampler, float2(0.5, 0.5)).rgb, 1);
}
)";

// A 4 x 4 DDS file of 24-bit texels, every texel the three bytes given, with
// the legacy pixel format: masks when `fourCC` is 0, else that Direct3D 9
// format number.
std::string dds24(uint32_t fourCC, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                  const std::array<uint8_t, 3>& texel) {
    std::array<uint32_t, 31> header{};
    header[0] = 124;                       // size
    header[1] = 0x1 | 0x2 | 0x4 | 0x1000;  // caps, height, width, pixel format
    header[2] = 4;                         // height
    header[3] = 4;                         // width
    header[18] = 32;                       // pixel format: size
    header[19] = fourCC != 0 ? 0x4 : 0x40; // DDPF_FOURCC or DDPF_RGB
    header[20] = fourCC;
    header[21] = 24; // bits per texel
    header[22] = redMask;
    header[23] = greenMask;
    header[24] = blueMask;
    header[26] = 0x1000; // DDSCAPS_TEXTURE
    std::string bytes = "DDS ";
    bytes.append(reinterpret_cast<const char*>(header.data()), sizeof header);
    for (int i = 0; i < 16; ++i) {
        bytes.append(reinterpret_cast<const char*>(texel.data()), texel.size());
    }
    return bytes;
}

// The device takes no 24-bit textures: a 24-bit DDS is converted on load to
// the closest format the device takes and is drawn in its own colours, not
// black.
TEST_F(PlaygroundZarnTest, TwentyFourBitDdsIsDrawnInItsColours) {
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        // Red in the high byte: stored blue, green, red.
        {"R8G8B8 masks", dds24(0, 0xFF0000, 0xFF00, 0xFF, {0x20, 0x80, 0xE0})},
        {"D3DFMT_R8G8B8", dds24(20, 0, 0, 0, {0x20, 0x80, 0xE0})},
        // Red in the low byte: stored red, green, blue.
        {"B8G8R8 masks", dds24(0, 0xFF, 0xFF00, 0xFF0000, {0xE0, 0x80, 0x20})},
    };
    SceneObjectController& controller = objectWith(kSampledPixel);
    ASSERT_EQ(controller.sceneObject.textures.size(), 1u);
    for (const auto& c : cases) {
        const std::wstring path = write("colour.dds", c.file);
        controller.setTexturePath(controller.sceneObject.textures[0].key, path);
        const std::shared_ptr<TextureResource> texture = controller.sceneObject.textures[0].texture;
        ASSERT_TRUE(texture) << c.name;
        tasks->waitUntilIdle();
        tasks->processCallbacks();
        ASSERT_EQ(texture->loader()->state(), LoaderState::Ready)
            << c.name << ": " << (texture->loader()->error() ? texture->loader()->error()->message : "");
        ASSERT_TRUE(texture->get() && texture->get()->isValid()) << c.name;
        const uint32_t drawn = pixel(frame(controller), 64, 48);
        EXPECT_TRUE(near(drawn, rgba(0xE0, 0x80, 0x20, 255))) << c.name << ": " << std::hex << drawn;
    }
}

// A one-level 2D DDS file (with the DXGI header, format `dxgiFormat`) of
// `width` x `height` texels whose 4x4 blocks are all `block`.
std::string blockDds(uint32_t dxgiFormat, uint32_t width, uint32_t height, const std::array<uint8_t, 16>& block,
                     size_t blockSize) {
    const uint32_t blocks = ((width + 3) / 4) * ((height + 3) / 4);
    std::array<uint32_t, 31 + 5> header{};
    header[0] = 124;                                 // size
    header[1] = 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000; // caps, height, width, pixel format, linear size
    header[2] = height;
    header[3] = width;
    header[4] = uint32_t(blocks * blockSize);
    header[6] = 1;     // mips
    header[18] = 32;   // pixel format: size
    header[19] = 0x4;  // DDPF_FOURCC
    header[20] = 0x30315844; // "DX10"
    header[26] = 0x1000; // DDSCAPS_TEXTURE
    header[31] = dxgiFormat;
    header[32] = 3; // 2D
    header[34] = 1; // array size
    std::string bytes = "DDS ";
    bytes.append(reinterpret_cast<const char*>(header.data()), sizeof header);
    for (uint32_t i = 0; i < blocks; ++i) {
        bytes.append(reinterpret_cast<const char*>(block.data()), blockSize);
    }
    return bytes;
}

// A BC6H block of mode 3 (one region, 10-bit endpoints) whose indices are all
// 0, so every texel is the first endpoint (r, g, b).
std::array<uint8_t, 16> uniformBc6hBlock(uint32_t r, uint32_t g, uint32_t b) {
    std::array<uint8_t, 16> block{};
    uint32_t bit = 0;
    const auto put = [&](uint32_t value, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i, ++bit) {
            block[bit / 8] |= uint8_t(((value >> i) & 1u) << (bit % 8));
        }
    };
    put(0x03, 5);
    put(r, 10);
    put(g, 10);
    put(b, 10);
    return block;
}

// The device takes block textures only in whole blocks, and BC6H decodes to
// three half floats, which it has no format for. A block DDS whose top level is
// not a multiple of 4 is decoded on load into a format the device has and is
// drawn in its own colours, as at 128 x 64; the decoding is logged at info
// level with the file's name, and nothing is logged as an error.
TEST_F(PlaygroundZarnTest, BlockDdsOfAnySizeIsDrawnInItsColours) {
    const std::array<uint8_t, 16> redBc1 = {0x00, 0xF8, 0x1F, 0x00}; // red over blue, every index 0
    const struct {
        const char* name;
        uint32_t dxgiFormat;
        std::array<uint8_t, 16> block;
        size_t blockSize;
        uint32_t width, height;
        uint32_t colour;
    } cases[] = {
        {"BC1 129 x 66", 71, redBc1, 8, 129, 66, rgba(255, 0, 0, 255)},
        {"BC1 128 x 64", 71, redBc1, 8, 128, 64, rgba(255, 0, 0, 255)},
        // Endpoints that decode to 1.0, 0.5 and 0.
        {"BC6H_UF16 129 x 66", 95, uniformBc6hBlock(495, 462, 0), 16, 129, 66, rgba(255, 128, 0, 255)},
        {"BC6H_UF16 128 x 64", 95, uniformBc6hBlock(495, 462, 0), 16, 128, 64, rgba(255, 128, 0, 255)},
        {"BC6H_SF16 129 x 66", 96, uniformBc6hBlock(248, 231, 0), 16, 129, 66, rgba(255, 130, 0, 255)},
    };
    SceneObjectController& controller = objectWith(kSampledPixel);
    ASSERT_EQ(controller.sceneObject.textures.size(), 1u);
    for (const auto& c : cases) {
        const std::string file = std::string("blocks-") + std::to_string(c.width) + ".dds";
        const std::wstring path = write(file, blockDds(c.dxgiFormat, c.width, c.height, c.block, c.blockSize));
        LogCapture log;
        controller.setTexturePath(controller.sceneObject.textures[0].key, path);
        const std::shared_ptr<TextureResource> texture = controller.sceneObject.textures[0].texture;
        ASSERT_TRUE(texture) << c.name;
        tasks->waitUntilIdle();
        tasks->processCallbacks();
        ASSERT_EQ(texture->loader()->state(), LoaderState::Ready)
            << c.name << ": " << (texture->loader()->error() ? texture->loader()->error()->message : "");
        ASSERT_TRUE(texture->get() && texture->get()->isValid()) << c.name;
        const std::string text = log.text();
        EXPECT_EQ(text.find("error"), std::string::npos) << c.name << ": " << text;
        EXPECT_EQ(text.find("Cannot create texture"), std::string::npos) << c.name << ": " << text;
        const bool whole = c.width % 4 == 0 && c.height % 4 == 0;
        EXPECT_EQ(text.find("Texture '" + (directory / file).string() + "' of") != std::string::npos, !whole)
            << c.name << ": " << text;
        const uint32_t drawn = pixel(frame(controller), 64, 48);
        bool close = true;
        for (int shift = 0; shift < 32; shift += 8) {
            close = close && std::abs(int((drawn >> shift) & 0xFF) - int((c.colour >> shift) & 0xFF)) <= 2;
        }
        EXPECT_TRUE(close) << c.name << ": " << std::hex << drawn;
    }
}

} // namespace
} // namespace zarn_test
