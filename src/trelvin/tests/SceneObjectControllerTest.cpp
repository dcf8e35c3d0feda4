#include "WorkspaceFixture.h"
#include "SceneTestObjects.h"
#include "trelvin/workspace/WorkspaceFile.h"
#include "vandril/core/PathText.h"

#include <chrono>
#include <cstring>
#include <glm/gtc/quaternion.hpp>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/euler_angles.hpp>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using recording::RecordingConstantBuffer;
using recording::RecordingShader;

class SceneObjectControllerTest : public ::testing::Test, public WorkspaceFixture {
protected:
    // A workspace with one object over stage files of the given texts
    // (a stage with no text is left out of the mask); its program compiled.
    SceneObjectController& objectWith(std::string_view vertex, std::string_view pixel = "// pixel\n",
                                      std::string name = "Lit", std::string_view hull = {}) {
        WorkspaceScene scene;
        auto object = std::make_unique<SceneObject>();
        object->id = 1;
        object->name = std::move(name);
        object->stageFiles[0] = writeStage("object.vs", vertex);
        object->stageFiles[4] = writeStage("object.ps", pixel);
        if (!hull.empty()) {
            object->stageFiles[1] = writeStage("object.hs", hull);
            object->stageMask |= 1u << 1;
        }
        scene.objects.push_back(std::move(object));
        workspace = workspaceOf(std::move(scene));
        settle();
        return *workspace->controllers[0];
    }
    // Rewrites the vertex stage and installs the recompiled program.
    void recompile(SceneObjectController& controller, std::string_view vertex) {
        writeStage("object.vs", vertex);
        controller.sceneObject.shader->reload();
        settle();
    }
    std::shared_ptr<RecordingShader> program(SceneObjectController& controller) {
        return std::static_pointer_cast<RecordingShader>(controller.sceneObject.shader->get());
    }
    static uint64_t hashOf(std::string_view name) { return HashedString(name).hash(); }

    std::unique_ptr<Workspace> workspace;
};

TEST_F(SceneObjectControllerTest, BuiltInGlobalsGetNoEntryAndAreBoundFromTheWorkspace) {
    SceneObjectController& controller =
        objectWith("constant gTime float\nconstant gObjectToWorld float3x4\nconstant tint float4\n");
    ASSERT_EQ(controller.sceneObject.constants.size(), 1u);
    ConstantEntry& tint = controller.sceneObject.constants[0];
    EXPECT_EQ(tint.key.name.characters(), "tint");
    EXPECT_EQ(tint.key.index, 2);
    EXPECT_EQ(std::get<float>(tint.min), 0.0f);
    tint.value = glm::vec4(1, 2, 3, 4);

    *workspace->sceneGlobals.findGlobal(SceneGlobal::Time) = 2.5f;
    auto shader = program(controller);
    kernel.setShader(shader);
    controller.bind(kernel, *workspace);
    EXPECT_EQ(valueOf<float>(shader->constantValues[0]), 2.5f);
    EXPECT_EQ(shader->constantValues[1].type(), ShaderConstantType::Float3x4);
    EXPECT_EQ(valueOf<glm::vec4>(shader->constantValues[2]), glm::vec4(1, 2, 3, 4));

    // A scene parameter of the same name and type overrides the object's value.
    workspace->addSceneParameter(HashedString(std::string_view("tint")), ShaderConstant(glm::vec4(9.0f)));
    controller.bind(kernel, *workspace);
    EXPECT_EQ(valueOf<glm::vec4>(shader->constantValues[2]), glm::vec4(9.0f));
}

TEST_F(SceneObjectControllerTest, RememberedValueComesBackWhenItsTypeReturns) {
    SceneObjectController& controller = objectWith("constant tint float\n");
    ConstantEntry& entry = controller.sceneObject.constants.at(0);
    entry.value = 0.5f;
    entry.min = 0.25f;
    entry.max = 4.0f;
    controller.sceneObject.rememberedConstants[entry.key.name.hash()] = {entry.value, entry.min, entry.max,
                                                                         entry.key.name};

    recompile(controller, "constant tint float2\n");
    ASSERT_EQ(controller.sceneObject.constants.size(), 1u);
    EXPECT_EQ(controller.sceneObject.constants[0].value.type(), ShaderConstantType::Float2);
    EXPECT_EQ(valueOf<glm::vec2>(controller.sceneObject.constants[0].value), glm::vec2(0.0f));
    EXPECT_EQ(std::get<float>(controller.sceneObject.constants[0].max), 0.0f);

    recompile(controller, "constant tint float\n");
    const ConstantEntry& restored = controller.sceneObject.constants.at(0);
    EXPECT_EQ(valueOf<float>(restored.value), 0.5f);
    EXPECT_EQ(std::get<float>(restored.min), 0.25f);
    EXPECT_EQ(std::get<float>(restored.max), 4.0f);
}

TEST_F(SceneObjectControllerTest, CompileErrorEmptiesTheListsAndTheFixRestoresThem) {
    SceneObjectController& controller = objectWith("constant tint float\ntexture albedo 2d\nsampler s\n");
    controller.sceneObject.constants.at(0).value = 3.0f;
    controller.sceneObject.rememberedConstants[hashOf("tint")] = {ShaderConstant(3.0f), 0.0f, 8.0f,
                                                                   HashedString(std::string_view("tint"))};

    recompile(controller, "constant tint float\nerror broken\n");
    EXPECT_TRUE(controller.sceneObject.constants.empty());
    EXPECT_TRUE(controller.sceneObject.textures.empty());
    EXPECT_TRUE(controller.sceneObject.samplers.empty());

    recompile(controller, "constant tint float\ntexture albedo 2d\nsampler s\n");
    ASSERT_EQ(controller.sceneObject.constants.size(), 1u);
    EXPECT_EQ(valueOf<float>(controller.sceneObject.constants[0].value), 3.0f);
    EXPECT_EQ(std::get<float>(controller.sceneObject.constants[0].max), 8.0f);
    EXPECT_EQ(controller.sceneObject.textures.size(), 1u);
    EXPECT_EQ(controller.sceneObject.samplers.size(), 1u);
}

TEST_F(SceneObjectControllerTest, BuffersStartDirtyAndAnEditInTheSecondReachesTheGpu) {
    SceneObjectController& controller = objectWith("cbuffer First 16 a:float\ncbuffer Second 16 b:float4\n");
    auto& buffers = controller.sceneObject.constantBuffers;
    ASSERT_EQ(buffers.size(), 2u);
    for (size_t i = 0; i < buffers.size(); ++i) {
        const auto& gpu = static_cast<RecordingConstantBuffer&>(*buffers[i].buffer);
        EXPECT_TRUE(buffers[i].dirty);
        EXPECT_EQ(gpu.name, "SceneObjectCB");
        EXPECT_EQ(gpu.tag, i);
        EXPECT_EQ(gpu.bytes.size(), 16u);
    }
    auto& first = static_cast<RecordingConstantBuffer&>(*buffers[0].buffer);
    auto& second = static_cast<RecordingConstantBuffer&>(*buffers[1].buffer);
    kernel.setShader(program(controller));
    controller.bind(kernel, *workspace);
    EXPECT_EQ(first.maps, 1);
    EXPECT_EQ(second.maps, 1);
    EXPECT_FALSE(first.mapped);

    buffers[1].members[0].value = glm::vec4(7.0f);
    buffers[1].dirty = true;
    controller.bind(kernel, *workspace);
    EXPECT_EQ(first.maps, 1);
    EXPECT_EQ(second.maps, 2);
    EXPECT_EQ(valueOf<glm::vec4>([&] {
                  ShaderConstant read(ShaderConstantType::Float4);
                  std::memcpy(read.data(), second.bytes.data(), 16);
                  return read;
              }()),
              glm::vec4(7.0f));
    ASSERT_NE(kernel.constantBufferBindings.find(buffers[0].key), nullptr);
    EXPECT_EQ(kernel.constantBufferBindings.find(buffers[1].key)->binding.value, buffers[1].buffer);
}

TEST_F(SceneObjectControllerTest, RememberedBufferMembersOfTheSameShapeAreRestored) {
    WorkspaceScene scene;
    auto object = std::make_unique<SceneObject>();
    object->stageFiles[0] = writeStage("object.vs", "cbuffer Params 32 a:float b:int\n");
    object->stageFiles[4] = writeStage("object.ps", "// pixel\n");
    object->rememberedBufferConstants[hashOf("Params")][hashOf("a")] = {ShaderConstant(6.0f), 1.0f, 9.0f,
                                                                       HashedString(std::string_view("a"))};
    object->rememberedBufferConstants[hashOf("Params")][hashOf("b")] = {ShaderConstant(6.0f), 1.0f, 9.0f,
                                                                       HashedString(std::string_view("b"))};
    scene.objects.push_back(std::move(object));
    workspace = workspaceOf(std::move(scene));
    settle();

    const auto& members = workspace->scene.objects[0]->constantBuffers.at(0).members;
    EXPECT_EQ(valueOf<float>(members[0].value), 6.0f);
    EXPECT_EQ(std::get<float>(members[0].max), 9.0f);
    EXPECT_EQ(members[1].value.type(), ShaderConstantType::Int); // a float record does not fit an int
    EXPECT_EQ(valueOf<int32_t>(members[1].value), 0);
}

TEST_F(SceneObjectControllerTest, SamplersStartWithTheDefaultAndOnlyNewDescriptionsMakeOne) {
    const SamplerEntry fresh(Shader::SamplerKey(HashedString(std::string_view("s")), 0));
    EXPECT_EQ(fresh.desc.minFilter, MinFilter::LinearMipLinear);
    EXPECT_EQ(fresh.desc.magFilter, MagFilter::Linear);
    EXPECT_EQ(fresh.desc.wrapU, WrapMode::Clamp);
    EXPECT_EQ(fresh.desc.wrapW, WrapMode::Clamp);
    EXPECT_EQ(fresh.desc.minLod, -1000.0f);
    EXPECT_EQ(fresh.desc.maxLod, 1000.0f);
    EXPECT_FALSE(fresh.sampler);

    SceneObjectController& controller = objectWith("sampler s\n");
    ASSERT_EQ(controller.sceneObject.samplers.size(), 1u);
    EXPECT_EQ(controller.sceneObject.samplers[0].sampler, defaultSampler);
    const int created = kernel.created;
    controller.setSamplerDesc(0, controller.sceneObject.samplers[0].desc);
    controller.setSamplerDesc(1, SamplerDesc{});
    EXPECT_EQ(kernel.created, created);
    EXPECT_FALSE(controller.samplersChanged);

    SamplerDesc wrapping;
    wrapping.wrapU = WrapMode::Wrap;
    controller.setSamplerDesc(0, wrapping);
    EXPECT_EQ(kernel.created, created + 1);
    EXPECT_TRUE(controller.samplersChanged);
    EXPECT_EQ(controller.sceneObject.samplers[0].desc, wrapping);
    EXPECT_EQ(controller.sceneObject.rememberedSamplers.at(hashOf("s")).sampler,
              controller.sceneObject.samplers[0].sampler);

    // The remembered sampler comes back after a recompilation.
    recompile(controller, "sampler s\nconstant c float\n");
    EXPECT_EQ(controller.sceneObject.samplers[0].desc.wrapU, WrapMode::Wrap);
}

TEST_F(SceneObjectControllerTest, TexturesWithoutAFileShowTheDefaultTexture) {
    WorkspaceScene scene;
    auto object = std::make_unique<SceneObject>();
    object->stageFiles[0] = writeStage("object.vs", "texture albedo 2d\ntexture detail 2d\n");
    object->stageFiles[4] = writeStage("object.ps", "// pixel\n");
    object->rememberedTextures[hashOf("albedo")] = {L"", nullptr, HashedString(std::string_view("albedo"))};
    scene.objects.push_back(std::move(object));
    workspace = workspaceOf(std::move(scene));
    settle();
    SceneObjectController& controller = *workspace->controllers[0];

    auto& textures = controller.sceneObject.textures;
    ASSERT_EQ(textures.size(), 2u);
    for (const TextureEntry& texture : textures) {
        EXPECT_TRUE(texture.path.empty());
        ASSERT_EQ(texture.texture, defaultTexture);
        EXPECT_EQ(texture.texture->get()->desc.name.characters(), "BlackOpaque");
    }

    controller.texturePath(textures[1].key) = "typed";
    const Shader::TextureKey otherIndex(textures[1].key.name, 7);
    controller.setTexturePath(otherIndex, L"x.png");
    EXPECT_TRUE(textures[1].path.empty());
    EXPECT_FALSE(controller.texturesChanged);

    const std::wstring file = pathToWide(directory / "d\u00e9tail.png");
    controller.setTexturePath(textures[1].key, file);
    EXPECT_TRUE(controller.texturesChanged);
    EXPECT_EQ(textures[1].path, file);
    EXPECT_NE(textures[1].texture, defaultTexture);
    EXPECT_EQ(controller.sceneObject.rememberedTextures.at(hashOf("detail")).path, file);
    EXPECT_EQ(textures[1].texture->loader()->desc.name.characters(),
              pathToUtf8(directory / "d\u00e9tail.png"));
    EXPECT_EQ(controller.texturePath(textures[1].key), "");
    settle();
}

TEST_F(SceneObjectControllerTest, DeselectedHullIsDroppedOnTheNextFrame) {
    SceneObjectController& controller = objectWith("// vertex\n", "// pixel\n", "Lit", "controlpoints 3\n");
    const auto first = controller.sceneObject.shader;
    EXPECT_FALSE(first->loader()->desc.stageFiles[1].empty());

    controller.sceneObject.stageMask &= uint8_t(~(1u << 1));
    controller.reloadShader = true;
    EXPECT_EQ(controller.sceneObject.shader, first);
    controller.update();
    EXPECT_FALSE(controller.reloadShader);
    ASSERT_NE(controller.sceneObject.shader, first);
    EXPECT_TRUE(controller.sceneObject.shader->loader()->desc.stageFiles[1].empty());
    settle();

    // A stage without an entry point leaves the object without a program.
    controller.sceneObject.entryPoints[4].clear();
    controller.reloadShader = true;
    controller.update();
    EXPECT_FALSE(controller.reloadShader);
    EXPECT_EQ(controller.incompleteStages(), 1u << 4);
    EXPECT_EQ(controller.sceneObject.shader, nullptr);
}

// A stage in use without a file, ticked in the scene window or read from a
// file, is the object's error: it has no program, so it is not drawn and its
// lists are empty, while the values it remembers stay and are saved. Given a
// file, the stage brings the object's own program back with its values.
TEST_F(SceneObjectControllerTest, StageInUseWithoutAFileLeavesTheObjectWithoutAProgram) {
    SceneObjectController& ticked = objectWith("constant tint float\n");
    ticked.sceneObject.constants.at(0).value = 3.0f;
    ticked.sceneObject.rememberedConstants[hashOf("tint")] = {ShaderConstant(3.0f), 0.0f, 8.0f,
                                                               HashedString(std::string_view("tint"))};
    ticked.sceneObject.stageMask |= 1u << 3;
    ticked.reloadShader = true;
    ticked.update();
    EXPECT_EQ(ticked.incompleteStages(), 1u << 3);
    EXPECT_EQ(ticked.sceneObject.shader, nullptr) << "the previous program is not drawn on";
    EXPECT_TRUE(ticked.sceneObject.constants.empty());

    std::stringstream saved;
    writeWorkspaceJson(workspace->scene, GraphicsApi::Direct3D11, saved, directory);
    WorkspaceReadStatus status = WorkspaceReadStatus::Read;
    std::optional<WorkspaceScene> read = readWorkspaceJson(status, GraphicsApi::Direct3D11, saved, directory);
    ASSERT_TRUE(read);
    workspace = workspaceOf(std::move(*read));
    settle();
    SceneObjectController& opened = *workspace->controllers.at(0);
    EXPECT_EQ(opened.incompleteStages(), 1u << 3);
    EXPECT_EQ(opened.sceneObject.shader, nullptr) << "not the default program";
    EXPECT_TRUE(opened.sceneObject.constants.empty());
    std::stringstream again;
    writeWorkspaceJson(workspace->scene, GraphicsApi::Direct3D11, again, directory);
    EXPECT_NE(again.str().find("\"tint\": {"), std::string::npos) << again.str();

    opened.sceneObject.stageFiles[3] = writeStage("object.gs", "// geometry\n");
    opened.reloadShader = true;
    opened.update();
    settle();
    EXPECT_EQ(opened.incompleteStages(), 0u);
    ASSERT_NE(opened.sceneObject.shader, nullptr);
    EXPECT_NE(opened.sceneObject.shader, defaultShader);
    ASSERT_EQ(opened.sceneObject.constants.size(), 1u);
    EXPECT_EQ(valueOf<float>(opened.sceneObject.constants[0].value), 3.0f);
}

TEST_F(SceneObjectControllerTest, ObjectsNamedLikeEngineProgramsCompileTheirOwnStages) {
    SceneObjectController& controller = objectWith("constant own float\n", "// pixel\n", "Default");
    EXPECT_NE(controller.sceneObject.shader, defaultShader);
    ASSERT_EQ(controller.sceneObject.constants.size(), 1u);
    EXPECT_EQ(controller.sceneObject.constants[0].key.name.characters(), "own");
}

TEST_F(SceneObjectControllerTest, ObjectWithoutStageFilesUsesTheDefaultProgram) {
    auto workspaceWithout = Workspace::createNew(resources());
    SceneObjectController* controller = workspaceWithout->addSceneObject();
    EXPECT_EQ(controller->sceneObject.shader, defaultShader);
    ASSERT_EQ(controller->sceneObject.constants.size(), 1u); // gObjectToWorld is a scene global
    EXPECT_EQ(controller->sceneObject.constants[0].key.name.characters(), "tint");
    EXPECT_EQ(controller->sceneObject.textures.size(), 1u);
}

TEST_F(SceneObjectControllerTest, StageFileEditRebuildsTheListsOnceTheFolderIsQuiet) {
    SceneObjectController& controller = objectWith("constant first float\n");
    ASSERT_TRUE(controller.sceneObject.shader->watching(0));
    writeStage("object.vs", "constant first float\nconstant second float\n");

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (controller.sceneObject.constants.size() != 2 && std::chrono::steady_clock::now() < deadline) {
        manager.fileSystemMonitor().update();
        settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(controller.sceneObject.constants.size(), 2u);
}

TEST_F(SceneObjectControllerTest, RotationAndStateObjectsFollowTheirSetters) {
    SceneObjectController& controller = objectWith("// vertex\n");
    EXPECT_FALSE(controller.transformChanged);
    const glm::vec3 angles(0.3f, 1.1f, -0.4f);
    controller.setRotation(angles);
    EXPECT_TRUE(controller.transformChanged);
    EXPECT_EQ(controller.sceneObject.rotation, angles);
    const glm::quat expected = glm::quat_cast(glm::eulerAngleYXZ(angles.y, angles.x, angles.z));
    EXPECT_NEAR(glm::dot(controller.rotationQuat, expected), 1.0f, 1e-6f);

    controller.sceneObject.renderStates.raster.cullEnabled = false;
    controller.rasterDirty = controller.blendDirty = controller.depthStencilDirty = true;
    controller.update();
    const RenderStates& states = controller.sceneObject.renderStates;
    ASSERT_TRUE(states.rasterState && states.wireframeRasterState && states.blendState &&
                states.depthStencilState);
    EXPECT_FALSE(controller.rasterDirty || controller.blendDirty || controller.depthStencilDirty);
    EXPECT_FALSE(states.rasterState->desc.wireframe);
    EXPECT_TRUE(states.wireframeRasterState->desc.wireframe);
    EXPECT_FALSE(states.wireframeRasterState->desc.cullEnabled);
    EXPECT_EQ(states.depthStencilState->desc.depthFunc, CompareFunction::Less);
}

// States read from a workspace file, and those of an object added later, are
// made by the first update: the first frame draws them as they were saved.
TEST_F(SceneObjectControllerTest, StatesBuiltWithTheObjectAreMadeByTheFirstUpdate) {
    WorkspaceScene saved = sceneWithIds({1});
    RenderStates& states = saved.objects[0]->renderStates;
    states.raster.wireframe = true;
    states.raster.cullEnabled = false;
    states.blend.targets[0].blendEnabled = true;
    states.blend.targets[0].srcFactorColor = BlendFactor::One;
    states.blend.targets[0].dstFactorColor = BlendFactor::One;
    states.depthStencil.depthFunc = CompareFunction::Always;
    std::stringstream file;
    writeWorkspaceJson(saved, GraphicsApi::Direct3D11, file, directory);
    WorkspaceReadStatus status = WorkspaceReadStatus::Read;
    std::optional<WorkspaceScene> read = readWorkspaceJson(status, GraphicsApi::Direct3D11, file, directory);
    ASSERT_TRUE(read);
    workspace = workspaceOf(std::move(*read));
    workspace->addSceneObject();
    for (const auto& controller : workspace->controllers) {
        controller->update();
    }
    const RenderStates& opened = workspace->controllers[0]->sceneObject.renderStates;
    ASSERT_TRUE(opened.rasterState && opened.wireframeRasterState && opened.blendState && opened.depthStencilState);
    EXPECT_TRUE(opened.rasterState->desc.wireframe);
    EXPECT_FALSE(opened.rasterState->desc.cullEnabled);
    EXPECT_TRUE(opened.blendState->desc.targets[0].blendEnabled);
    EXPECT_EQ(opened.blendState->desc.targets[0].dstFactorColor, BlendFactor::One);
    EXPECT_EQ(opened.depthStencilState->desc.depthFunc, CompareFunction::Always);
    const RenderStates& added = workspace->controllers[1]->sceneObject.renderStates;
    ASSERT_TRUE(added.rasterState && added.blendState && added.depthStencilState);
    EXPECT_EQ(added.depthStencilState->desc.depthFunc, CompareFunction::Less);
    EXPECT_FALSE(workspace->controllers[0]->renderStatesChanged);
}

} // namespace
