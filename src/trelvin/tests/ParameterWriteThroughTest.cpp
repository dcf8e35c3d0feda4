#include "ParameterTestSupport.h"
#include "trelvin/parameters/ParameterTree.h"

#include <gtest/gtest.h>

#include <cstring>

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

} // namespace
