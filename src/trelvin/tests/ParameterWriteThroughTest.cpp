#include "ParameterTestSupport.h"
#include "trelvin/parameters/ParameterTree.h"
#include "trelvin/workspace/WorkspaceFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using recording::RecordingConstantBuffer;
using recording::RecordingShader;

float floatAt(const void* bytes) {
    float value = 0.0f;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

// Edits made in the tree reach the program and its constant buffers at the
// controller's next bind, on the recording back end.
class ParameterWriteThroughTest : public ParameterFixture {
protected:
    ParameterWriteThroughTest() {
        WorkspaceScene scene;
        auto object = std::make_unique<SceneObject>();
        object->id = 1;
        object->name = "Lit";
        object->stageFiles[0] = writeStage("object.vs", kVertex);
        object->stageFiles[4] = writeStage("object.ps", "// pixel\n");
        scene.objects.push_back(std::move(object));
        workspace = workspaceOf(std::move(scene));
        settle();
        window.workspace = workspace.get();
    }
    SceneObjectController& controller() { return *workspace->controllers[0]; }
    std::shared_ptr<RecordingShader> program() {
        return std::static_pointer_cast<RecordingShader>(controller().sceneObject.shader->get());
    }
    RecordingConstantBuffer& gpuBuffer() {
        return static_cast<RecordingConstantBuffer&>(*controller().sceneObject.constantBuffers.at(0).buffer);
    }
    void bind() {
        kernel.setShader(program());
        controller().bind(kernel, *workspace);
    }
    // The Object tab's list calls.
    void drawObjectTab() {
        const ParameterTreeContext context{&window, ParameterRowFlags::ObjectTab};
        SceneObject& object = controller().sceneObject;
        drawObjectConstantList(controller(), object.constants, object.rememberedConstants, context);
        drawObjectConstantBuffers(controller(), context);
    }

    static constexpr const char* kVertex = "constant gScale float\ncbuffer Params 32 m:float3x2\n";
};

TEST_F(ParameterWriteThroughTest, EditsReachTheNextBind) {
    SceneObjectController& object = controller();
    ASSERT_TRUE(object.constructed);
    ASSERT_EQ(object.sceneObject.constants.size(), 1u);
    ASSERT_EQ(object.sceneObject.constantBuffers.size(), 1u);
    auto frame = [&] { drawObjectTab(); };

    // A hot reload flags the buffers for upload, which is no unsaved change.
    writeStage("object.vs", std::string(kVertex) + "// touched\n");
    object.sceneObject.shader->reload();
    settle();
    ASSERT_TRUE(object.sceneObject.constantBuffers.at(0).dirty);
    imgui.frame(frame);
    EXPECT_FALSE(object.constantBuffersChanged);
    EXPECT_FALSE(object.constantsChanged);
    bind();
    RecordingConstantBuffer& buffer = gpuBuffer();
    const int initialMaps = buffer.maps;

    typeIntoDrag(imgui.rectOf(idOf({"gScale", "##drag"}), frame).GetCenter(), "4", frame);
    bind();
    EXPECT_EQ(floatAt(program()->constantValues.at(0).data()), 4.0f);
    EXPECT_TRUE(object.constantsChanged);
    EXPECT_EQ(buffer.maps, initialMaps) << "a loose constant maps no buffer";

    // Row 0 field 1 of the row-major grid is column 1 row 0: the second register's first float.
    typeIntoDrag(imgui.rectOf(idOf({"m", 0, "##m", 1, ""}), frame).GetCenter(), "9", frame);
    EXPECT_TRUE(object.constantBuffersChanged);
    bind();
    EXPECT_EQ(buffer.maps, initialMaps + 1);
    EXPECT_EQ(floatAt(buffer.bytes.data() + 16), 9.0f);
    EXPECT_EQ(floatAt(buffer.bytes.data() + 4), 0.0f);

    // A bound edit is remembered but uploads nothing.
    imgui.clickItem(idOf({"m", "max"}), frame);
    imgui.type("3", frame);
    bind();
    EXPECT_EQ(buffer.maps, initialMaps + 1);

    // A scene parameter of the name overrides the object's value.
    workspace->addSceneParameter(HashedString(std::string_view("gScale")), ShaderConstant(7.0f));
    bind();
    EXPECT_EQ(floatAt(program()->constantValues.at(0).data()), 7.0f);

    ASSERT_TRUE(workspace->save(directory / "edited", GraphicsApi::Direct3D11).has_value());
    EXPECT_FALSE(object.constantsChanged);
    EXPECT_FALSE(object.constantBuffersChanged);
    EXPECT_FALSE(workspace->sceneParametersChanged);
}

// Stages that declare buffers of one name with members of their own
// (PerObject in each stage, with Color in both): one edit in either header,
// then a rebuild of the bindings (the vertex stage recompiles), then a save
// and a reopen.
struct SharedMemberCase {
    const char* name;
    const char* vertex;
    const char* pixel;
    int editedHeader;
    // Color.x of the vertex and the pixel stage's buffer after the edit, after
    // the rebuild, and after the saved file is opened again.
    std::array<float, 2> edited, rebuilt, reopened;
};

const SharedMemberCase kSharedMemberCases[] = {
    // One type: one value, whichever header is edited.
    {"SameTypeEditedInThePixelHeader", "cbuffer PerObject 32 World:float4 Color:float4\n",
     "cbuffer PerObject 16 Color:float4\n", 1, {5, 5}, {5, 5}, {5, 5}},
    {"SameTypeEditedInTheVertexHeader", "cbuffer PerObject 32 World:float4 Color:float4\n",
     "cbuffer PerObject 16 Color:float4\n", 0, {5, 5}, {5, 5}, {5, 5}},
    // Other types: each keeps its own value while the program is rebuilt; the
    // file keeps the first one's, and the other takes its declared value.
    {"OtherTypesEditedInThePixelHeader", "cbuffer PerObject 32 World:float4 Color:float3\n",
     "cbuffer PerObject 16 Color:float4\n", 1, {0, 5}, {0, 5}, {0, 0}},
    {"OtherTypesEditedInTheVertexHeader", "cbuffer PerObject 32 World:float4 Color:float3\n",
     "cbuffer PerObject 16 Color:float4\n", 0, {5, 0}, {5, 0}, {5, 0}},
};

class SharedBufferMemberTest : public ParameterFixture, public ::testing::WithParamInterface<SharedMemberCase> {
protected:
    SceneObjectController& open(WorkspaceScene&& scene) {
        workspace = workspaceOf(std::move(scene));
        settle();
        window.workspace = workspace.get();
        return *workspace->controllers.at(0);
    }
    // Color.x of each PerObject buffer as the GPU holds it after a bind, and
    // as its header holds it.
    std::array<float, 2> colors(SceneObjectController& controller) {
        kernel.setShader(controller.sceneObject.shader->get());
        controller.bind(kernel, *workspace);
        std::array<float, 2> result{-1, -1};
        const std::vector<ConstantBufferEntry>& buffers = controller.sceneObject.constantBuffers;
        EXPECT_EQ(buffers.size(), 2u);
        for (size_t i = 0; i < std::min<size_t>(buffers.size(), 2); ++i) {
            const ConstantEntry& color = buffers[i].members.back();
            EXPECT_EQ(color.key.name.characters(), "Color");
            const auto& gpu = static_cast<const RecordingConstantBuffer&>(*buffers[i].buffer);
            result[i] = floatAt(gpu.bytes.data() + color.key.index);
            EXPECT_EQ(floatAt(color.value.data()), result[i]) << "buffer " << i;
        }
        return result;
    }
};

TEST_P(SharedBufferMemberTest, OneMemberNameHoldsOneValue) {
    const SharedMemberCase& c = GetParam();
    WorkspaceScene scene;
    auto object = std::make_unique<SceneObject>();
    object->id = 1;
    object->name = "PerObject";
    object->stageFiles[0] = writeStage("object.vs", c.vertex);
    object->stageFiles[4] = writeStage("object.ps", c.pixel);
    scene.objects.push_back(std::move(object));
    SceneObjectController& controller = open(std::move(scene));
    ASSERT_EQ(controller.sceneObject.constantBuffers.size(), 2u);
    EXPECT_EQ(colors(controller), (std::array<float, 2>{0, 0}));

    auto frame = [&] { drawObjectConstantBuffers(controller, {&window, ParameterRowFlags::ObjectTab}); };
    std::vector<IdPart> field{"Color", 0, "x"};
    if (c.editedHeader == 1) {
        field.insert(field.begin(), 1); // a repeated name's header has an id scope of its own
    }
    typeIntoDrag(imgui.rectOf(idOf(field), frame).GetCenter(), "5", frame);
    EXPECT_TRUE(controller.constantBuffersChanged);
    EXPECT_EQ(colors(controller), c.edited);

    writeStage("object.vs", std::string(c.vertex) + "// touched\n");
    controller.sceneObject.shader->reload();
    settle();
    EXPECT_EQ(colors(controller), c.rebuilt);

    ASSERT_TRUE(workspace->save(directory / "shared", GraphicsApi::Direct3D11).has_value());
    const std::string text = readFile(directory / "shared.qkzarn");
    const size_t entry = text.find("\"PerObject\": {");
    ASSERT_NE(entry, std::string::npos) << text;
    EXPECT_EQ(text.find("\"PerObject\": {", entry + 1), std::string::npos) << "one entry per buffer name: " << text;
    std::istringstream in(text);
    WorkspaceReadStatus status = WorkspaceReadStatus::Read;
    std::optional<WorkspaceScene> back = readWorkspaceJson(status, GraphicsApi::Direct3D11, in, directory);
    ASSERT_TRUE(back) << int(status);
    SceneObjectController& reopened = open(std::move(*back));
    EXPECT_EQ(colors(reopened), c.reopened);
}

INSTANTIATE_TEST_SUITE_P(Headers, SharedBufferMemberTest, ::testing::ValuesIn(kSharedMemberCases),
                         [](const ::testing::TestParamInfo<SharedMemberCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
