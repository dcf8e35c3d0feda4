#include "trelvin/workspace/WorkspaceFile.h"

#include "WorkspaceFixture.h"
#include "support/LogCapture.h"
#include "vandril/core/PathText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

class WorkspaceFileTest : public ::testing::Test, public WorkspaceFixture {
protected:
    std::string write(const WorkspaceScene& scene, GraphicsApi api = GraphicsApi::Direct3D11) {
        std::ostringstream out;
        writeWorkspaceJson(scene, api, out, directory);
        return out.str();
    }
    std::optional<WorkspaceScene> read(std::string_view text, GraphicsApi api = GraphicsApi::Direct3D11) {
        status = WorkspaceReadStatus::Read;
        std::istringstream in{std::string(text)};
        return readWorkspaceJson(status, api, in, directory);
    }
    static bool contains(const std::string& text, std::string_view part) {
        return text.find(part) != std::string::npos;
    }

    WorkspaceReadStatus status = WorkspaceReadStatus::Read;
};

TEST_F(WorkspaceFileTest, EmptyWorkspaceTextForm) {
    const std::string text = write(WorkspaceScene());
    EXPECT_EQ(text.rfind("{\n    \"graphicsApi\": \"directx11\",\n    \"scene\": {\n        \"camera\": {\n"
                         "            \"farPlane\": 1000.0,\n",
                         0),
              0u)
        << text;
    EXPECT_TRUE(contains(text, "\"nearPlane\": 0.10000000149011612,"));
    EXPECT_TRUE(contains(text, "\"clearColor\": [\n            0.8116999864578247,"));
    EXPECT_TRUE(contains(text, "\"constants\": null,\n        \"objects\": null\n    },"));
    EXPECT_TRUE(text.ends_with("\"version\": 2\n}")) << text;
    EXPECT_TRUE(contains(write(WorkspaceScene(), GraphicsApi::OpenGL), "\"graphicsApi\": \"opengl\""));
}

TEST_F(WorkspaceFileTest, ObjectWithoutBindingsWritesNullsAndUnescapedText) {
    WorkspaceScene scene;
    auto object = std::make_unique<SceneObject>();
    object->id = 1;
    object->name = "W\xC3\xBCrfel";
    object->stageMask = 0;
    scene.objects.push_back(std::move(object));
    const std::string text = write(scene);
    for (const char* key : {"stages", "constants", "constantBuffers", "textures", "samplers"}) {
        EXPECT_TRUE(contains(text, fmt::format("\"{}\": null", key))) << key;
    }
    EXPECT_TRUE(contains(text, "\"name\": \"W\xC3\xBCrfel\""));
    EXPECT_TRUE(contains(text, "\"meshPrimitive\": \"cube\""));
    EXPECT_TRUE(contains(text, "\"depthFunc\": \"less\""));

    const auto back = read(text);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->objects[0]->rememberedConstants.empty());
    EXPECT_EQ(back->objects[0]->name, "W\xC3\xBCrfel");
}

struct StatusCase {
    const char* name;
    const char* document;
    GraphicsApi api;
    WorkspaceReadStatus status;
    const char* logged; // the start of a log line
};

class WorkspaceReadStatusTest : public WorkspaceFileTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(WorkspaceReadStatusTest, ReportsItsStatus) {
    const StatusCase& c = GetParam();
    LogCapture log;
    const auto scene = read(c.document, c.api);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(scene.has_value(), c.status == WorkspaceReadStatus::Read);
    EXPECT_TRUE(contains(log.text(), c.logged)) << log.text();
}

const StatusCase kStatusCases[] = {
    {"NotJson", "workspace", GraphicsApi::Direct3D11, WorkspaceReadStatus::JsonError,
     "error: Error deserializing workspace. Parse error 101. "},
    {"TexturesArray",
     R"({"graphicsApi": "directx11", "scene": {"objects": [{"shader": {"textures": ["a"]}}]}})",
     GraphicsApi::Direct3D11, WorkspaceReadStatus::JsonError,
     "Error deserializing workspace. Invalid iterator error 207."},
    {"SamplersArray",
     R"({"graphicsApi": "directx11", "scene": {"objects": [{"shader": {"samplers": [{}]}}]}})",
     GraphicsApi::Direct3D11, WorkspaceReadStatus::JsonError,
     "Error deserializing workspace. Invalid iterator error 207."},
    {"StringId", R"({"graphicsApi": "directx11", "scene": {"objects": [{"id": "3"}]}})",
     GraphicsApi::Direct3D11, WorkspaceReadStatus::JsonError,
     "Error deserializing workspace. Type error 302."},
    {"StringVersion", R"({"graphicsApi": "directx11", "version": "2"})", GraphicsApi::Direct3D11,
     WorkspaceReadStatus::JsonError, "Error deserializing workspace. Type error 302."},
    {"NumberScene", R"({"graphicsApi": "directx11", "scene": 5})", GraphicsApi::Direct3D11,
     WorkspaceReadStatus::JsonError, "Error deserializing workspace. Type error"},
    {"NoGraphicsApi", R"({"scene": {}})", GraphicsApi::Direct3D11, WorkspaceReadStatus::NoGraphicsApi,
     "error: Failed to find a valid graphics api when parsing the workspace."},
    {"NumberGraphicsApi", R"({"graphicsApi": 11})", GraphicsApi::Direct3D11,
     WorkspaceReadStatus::NoGraphicsApi,
     "error: Failed to find a valid graphics api when parsing the workspace."},
    {"OpenGlUnderDirect3D", R"({"graphicsApi": "opengl"})", GraphicsApi::Direct3D11,
     WorkspaceReadStatus::OpenGLWorkspace,
     "warning: Opened 'opengl' workspace when application is using 'DirectX11'"},
    {"OglUnderDirect3D", R"({"graphicsApi": "ogl"})", GraphicsApi::Direct3D11,
     WorkspaceReadStatus::OpenGLWorkspace, "Opened 'ogl' workspace when application is using 'DirectX11'"},
    {"ZarnUnderOpenGl", R"({"graphicsApi": "zarn"})", GraphicsApi::OpenGL,
     WorkspaceReadStatus::Direct3D11Workspace,
     "warning: Opened 'zarn' workspace when application is using 'OpenGL'"},
    {"CapitalisedNameIsNoApi", R"({"graphicsApi": "DirectX11"})", GraphicsApi::OpenGL,
     WorkspaceReadStatus::Read, ""},
    {"UnknownApiReadsForTheRunningOne", R"({"graphicsApi": "vulkan"})", GraphicsApi::Direct3D11,
     WorkspaceReadStatus::Read, ""},
    {"TextAfterTheDocumentIsIgnored", R"({"graphicsApi": "directx11"} trailing {)", GraphicsApi::Direct3D11,
     WorkspaceReadStatus::Read, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, WorkspaceReadStatusTest, ::testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkspaceFileTest, ReadsEveryKeyWithItsDefaults) {
    const auto scene = read(R"({"graphicsApi": "directx11", "version": 7, "scene": {
        "constants": {"b": {"type": 12, "value": 2.0, "min": 0.5, "max": 4.0}, "a": {"type": 4, "value": 3}},
        "clearColor": [0.25, 0.5, 0.75, 1.0, 9.0],
        "camera": {"nearPlane": 0.5},
        "objects": [
            {"id": 4, "name": "First", "meshPrimitive": "sphere", "renderStates": {"raster": {"wireframe": true}}},
            {"id": 4, "meshPrimitive": "uvsphere", "renderEnabled": false, "position": 2,
             "shader": {"stages": {"vertex": {"file": "a.vs"}, "hull": {"file": "sub/a.hs", "entryPoint": "hull"}},
                        "textures": {"t": null, "u": "tex/u.png"},
                        "samplers": {"s": {"wrapU": "wrap"}},
                        "constants": [{"type": 13, "value": [1, 2], "min": -1.0}],
                        "constantBuffers": {"B": {"m": {"type": 4, "value": 7}}, "E": null}},
             "renderStates": {"depthStencil": {}, "blend": {"blendEnabled": true}}}
        ]}})");
    ASSERT_TRUE(scene) << int(status);
    ASSERT_EQ(scene->parameters.size(), 2u);
    EXPECT_EQ(scene->parameters[0].key.name.characters(), "a");
    EXPECT_EQ(scene->parameters[0].key.index, -1);
    EXPECT_EQ(scene->parameters[1].key.name.characters(), "b");
    EXPECT_EQ(std::get<float>(scene->parameters[1].max), 4.0f);
    EXPECT_EQ(std::get<int32_t>(scene->parameters[0].max), 0);
    EXPECT_EQ(scene->clearColor, glm::vec4(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(scene->camera.nearPlane, 0.5f);
    EXPECT_EQ(scene->camera.farPlane, 1000.0f);
    EXPECT_EQ(scene->camera.position, glm::vec3(0, 0, -5));
    ASSERT_EQ(scene->objects.size(), 2u);
    EXPECT_EQ(scene->selectedObject, scene->objects[0].get());

    const SceneObject& first = *scene->objects[0];
    EXPECT_EQ(first.id, 4);
    EXPECT_EQ(first.meshPrimitive, 0);
    EXPECT_EQ(first.stageMask, kVertexAndPixelStages);
    EXPECT_FALSE(first.renderStates.raster.wireframe); // states are read only with a shader
    EXPECT_EQ(first.renderStates.depthStencil.depthFunc, CompareFunction::Less);

    const SceneObject& second = *scene->objects[1];
    EXPECT_EQ(second.id, 5); // a repeated id becomes the next free one
    EXPECT_EQ(second.name, "");
    EXPECT_EQ(second.meshPrimitive, 4);
    EXPECT_FALSE(second.renderEnabled);
    EXPECT_EQ(second.position, glm::vec3(2, 0, 0));
    EXPECT_EQ(second.stageMask, 1u << 0 | 1u << 1); // the pixel stage stays off
    EXPECT_EQ(second.stageFiles[0], directory / "a.vs");
    EXPECT_EQ(second.stageFiles[1], directory / "sub" / "a.hs");
    EXPECT_EQ(second.entryPoints[0], "vsmain");
    EXPECT_EQ(second.entryPoints[1], "hull");
    const uint64_t t = HashedString(std::string_view("t")).hash();
    const uint64_t u = HashedString(std::string_view("u")).hash();
    EXPECT_TRUE(second.rememberedTextures.at(t).path.empty());
    EXPECT_EQ(second.rememberedTextures.at(u).path, pathToWide(directory / "tex" / "u.png"));
    EXPECT_EQ(second.rememberedTextures.at(u).name.characters(), "u");
    EXPECT_EQ(second.rememberedSamplers.at(HashedString(std::string_view("s")).hash()).desc.wrapU,
              WrapMode::Wrap);
    const RememberedConstant& c = second.rememberedConstants.at(HashedString(std::string_view("0")).hash());
    EXPECT_EQ(c.value.type(), ShaderConstantType::Float2);
    EXPECT_EQ(std::get<float>(c.min), -1.0f);
    const auto& buffer = second.rememberedBufferConstants.at(HashedString(std::string_view("B")).hash());
    EXPECT_EQ(buffer.at(HashedString(std::string_view("m")).hash()).value.type(), ShaderConstantType::Int);
    EXPECT_TRUE(second.rememberedBufferConstants.contains(HashedString(std::string_view("E")).hash()));
    EXPECT_EQ(second.renderStates.depthStencil.depthFunc, CompareFunction::Less);
    EXPECT_TRUE(second.renderStates.blend.targets[0].blendEnabled);
    EXPECT_EQ(second.renderStates.blend.targets[0].dstFactorColor, BlendFactor::Zero);
}

// A state or sampler stored with some members only: the others take the
// values of a new object's, never the state reader's own defaults.
TEST_F(WorkspaceFileTest, MissingStateMembersTakeTheValuesOfANewObject) {
    const auto scene = read(R"({"graphicsApi": "directx11", "scene": {"objects": [{"shader": {
        "samplers": {"s": {"wrapU": "wrap"}}},
        "renderStates": {"blend": {"blendEnabled": true}, "depthStencil": {"stencilFrontFace": {"fail": "zero"}},
                         "raster": {"wireframe": true}}}]}})");
    ASSERT_TRUE(scene) << int(status);
    const SceneObject& object = *scene->objects.at(0);
    const RenderStates fresh;
    BlendTargetDesc blend = fresh.blend.targets[0];
    blend.blendEnabled = true;
    EXPECT_EQ(object.renderStates.blend.targets[0], blend);
    EXPECT_EQ(object.renderStates.blend.targets[0].dstFactorColor, BlendFactor::Zero);
    DepthStencilStateDesc depthStencil = fresh.depthStencil;
    depthStencil.stencilFrontFace.fail = StencilOp::Zero;
    EXPECT_EQ(object.renderStates.depthStencil, depthStencil);
    RasterStateDesc raster = fresh.raster;
    raster.wireframe = true;
    EXPECT_EQ(object.renderStates.raster, raster);
    SamplerDesc sampler;
    sampler.wrapU = WrapMode::Wrap;
    EXPECT_EQ(object.rememberedSamplers.at(HashedString(std::string_view("s")).hash()).desc, sampler);
}

// Scene values of every kind of number a workspace stores, none of them finite.
WorkspaceScene sceneWithoutFiniteNumbers() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    WorkspaceScene scene;
    scene.camera.farPlane = inf;
    scene.camera.nearPlane = nan;
    scene.camera.position = glm::vec3(-inf, 1.0f, nan);
    scene.clearColor = glm::vec4(nan, 0.5f, inf, 1.0f);
    ConstantEntry parameter;
    parameter.key = Shader::ConstantKey(HashedString(std::string_view("gFloat")), -1);
    parameter.value = ShaderConstant(inf);
    parameter.min = -inf;
    parameter.max = nan;
    scene.parameters.push_back(std::move(parameter));
    ConstantEntry precise;
    precise.key = Shader::ConstantKey(HashedString(std::string_view("gDouble")), -1);
    precise.value = ShaderConstant(std::numeric_limits<double>::infinity());
    precise.min = 0.0;
    precise.max = std::numeric_limits<double>::quiet_NaN();
    scene.parameters.push_back(std::move(precise));
    auto object = std::make_unique<SceneObject>();
    object->id = 1;
    object->scale = glm::vec3(inf, 1.0f, 1.0f);
    object->rotation = glm::vec3(nan);
    object->renderStates.raster.depthBiasClamp = -inf;
    object->renderStates.raster.slopeScaledDepthBias = nan;
    object->rememberedConstants[1] = {ShaderConstant(glm::vec3(1.0f, inf, nan)), 0.0f, inf,
                                      HashedString(std::string_view("tint"))};
    SamplerDesc sampler;
    sampler.minLod = -inf;
    sampler.maxLod = nan;
    object->rememberedSamplers.try_emplace(2, sampler, nullptr,
                                           Shader::SamplerKey(HashedString(std::string_view("s")), -1));
    scene.objects.push_back(std::move(object));
    return scene;
}

// JSON has no infinity or NaN: a save stores the largest finite value of the
// same sign for an infinity and 0 for NaN, and the file reads back.
TEST_F(WorkspaceFileTest, NumbersThatAreNotFiniteAreSavedAsNumbersThatReadBack) {
    constexpr float largest = std::numeric_limits<float>::max();
    LogCapture log; // a refused file is logged
    const std::string text = write(sceneWithoutFiniteNumbers());
    const auto scene = read(text);
    ASSERT_TRUE(scene) << int(status) << "\n" << text;
    EXPECT_EQ(scene->camera.farPlane, largest);
    EXPECT_EQ(scene->camera.nearPlane, 0.0f);
    EXPECT_EQ(scene->camera.position, glm::vec3(-largest, 1.0f, 0.0f));
    EXPECT_EQ(scene->clearColor, glm::vec4(0.0f, 0.5f, largest, 1.0f));
    ASSERT_EQ(scene->parameters.size(), 2u);
    const ConstantEntry& precise = scene->parameters[0]; // "gDouble" sorts first
    double doubleValue = 0.0;
    std::memcpy(&doubleValue, precise.value.data(), sizeof doubleValue);
    EXPECT_EQ(doubleValue, std::numeric_limits<double>::max());
    EXPECT_EQ(std::get<double>(precise.max), 0.0);
    const ConstantEntry& single = scene->parameters[1];
    float floatValue = 0.0f;
    std::memcpy(&floatValue, single.value.data(), sizeof floatValue);
    EXPECT_EQ(floatValue, largest);
    EXPECT_EQ(std::get<float>(single.min), -largest);
    EXPECT_EQ(std::get<float>(single.max), 0.0f);
    const SceneObject& object = *scene->objects.at(0);
    EXPECT_EQ(object.scale, glm::vec3(largest, 1.0f, 1.0f));
    EXPECT_EQ(object.rotation, glm::vec3(0.0f));
    EXPECT_EQ(object.renderStates.raster.depthBiasClamp, -largest);
    EXPECT_EQ(object.renderStates.raster.slopeScaledDepthBias, 0.0f);
    const RememberedConstant& tint = object.rememberedConstants.at(HashedString(std::string_view("tint")).hash());
    glm::vec3 tintValue(0.0f);
    std::memcpy(&tintValue, tint.value.data(), sizeof tintValue);
    EXPECT_EQ(tintValue, glm::vec3(1.0f, largest, 0.0f));
    EXPECT_EQ(std::get<float>(tint.max), largest);
    const SamplerDesc& sampler = object.rememberedSamplers.at(HashedString(std::string_view("s")).hash()).desc;
    EXPECT_EQ(sampler.minLod, -largest);
    EXPECT_EQ(sampler.maxLod, 0.0f);
}

// Earlier saves wrote null where a number was not finite. Such a file loads
// with a warning, every null number reading as its default (0 in a constant)
// and a number beyond a float's range as the largest float, and it saves back
// as numbers that read without a warning.
TEST_F(WorkspaceFileTest, NullNumbersOfEarlierSavesLoadWithAWarningAndSaveBackReadable) {
    constexpr float largest = std::numeric_limits<float>::max();
    const std::string earlier = R"({"graphicsApi": "directx11", "version": 2, "scene": {
        "camera": {"farPlane": null, "fovY": 1e39, "nearPlane": 0.5, "position": [null, 1.0, 2.0], "rotation": null},
        "clearColor": [0.25, null, 0.75, 1.0],
        "constants": {"gFloat": {"type": 12, "value": null, "min": null, "max": 4.0},
                      "gVector": {"type": 15, "value": [1.0, null, -1e39, 4.0], "min": 0.0, "max": 0.0},
                      "gDouble": {"type": 16, "value": null, "min": 0.0, "max": null}},
        "objects": [{"id": 1, "name": "Box", "position": [1.0, null, 3.0], "scale": [null, 2.0, 2.0],
            "shader": {"stages": {"vertex": {"file": "a.vs"}, "pixel": {"file": "a.ps"}},
                       "constants": {"tint": {"type": 13, "value": [null, 0.5], "min": 0.0, "max": null}},
                       "samplers": {"s": {"minLod": null, "maxLod": 1e39}}},
            "renderStates": {"raster": {"depthBiasClamp": null, "slopeScaledDepthBias": 2.0}}}]}})";
    LogCapture log;
    const auto scene = read(earlier);
    ASSERT_TRUE(scene) << int(status) << "\n" << log.text();
    EXPECT_NE(log.text().find("warning: The workspace held 17 number(s) that were not finite"), std::string::npos)
        << log.text();
    const Camera defaults;
    EXPECT_EQ(scene->camera.farPlane, defaults.farPlane);
    EXPECT_EQ(scene->camera.fovY, largest);
    EXPECT_EQ(scene->camera.nearPlane, 0.5f);
    EXPECT_EQ(scene->camera.position, glm::vec3(defaults.position.x, 1.0f, 2.0f));
    EXPECT_EQ(scene->clearColor, glm::vec4(0.25f, kDefaultClearColor.g, 0.75f, 1.0f));
    ASSERT_EQ(scene->parameters.size(), 3u);
    EXPECT_EQ(std::get<float>(scene->parameters[1].min), 0.0f);
    glm::vec4 vector(0.0f);
    std::memcpy(&vector, scene->parameters[2].value.data(), sizeof vector);
    EXPECT_EQ(vector, glm::vec4(1.0f, 0.0f, -largest, 4.0f));
    const SceneObject& object = *scene->objects.at(0);
    EXPECT_EQ(object.position, glm::vec3(1.0f, 0.0f, 3.0f));
    EXPECT_EQ(object.scale, glm::vec3(1.0f, 2.0f, 2.0f));
    EXPECT_EQ(object.renderStates.raster.depthBiasClamp, 0.0f);
    EXPECT_EQ(object.renderStates.raster.slopeScaledDepthBias, 2.0f);
    const SamplerDesc& sampler = object.rememberedSamplers.at(HashedString(std::string_view("s")).hash()).desc;
    EXPECT_EQ(sampler.minLod, SamplerDesc{}.minLod);
    EXPECT_EQ(sampler.maxLod, largest);

    const std::string saved = write(*scene);
    LogCapture again;
    const auto reread = read(saved);
    ASSERT_TRUE(reread) << int(status) << "\n" << saved;
    EXPECT_EQ(again.text().find("not finite"), std::string::npos) << again.text();
    EXPECT_EQ(write(*reread), saved);
}

TEST_F(WorkspaceFileTest, EveryCutShortDocumentFailsCleanly) {
    WorkspaceScene scene;
    auto object = std::make_unique<SceneObject>();
    object->id = 2;
    object->stageFiles[0] = directory / "a.vs";
    object->rememberedConstants[1] = {ShaderConstant(glm::vec2(1, 2)), 0.0f, 1.0f, {}};
    object->textures.push_back({L"t.png", nullptr, Shader::TextureKey(HashedString(std::string_view("t")), 0),
                                TextureType::Texture2D});
    scene.objects.push_back(std::move(object));
    scene.parameters.push_back({ShaderConstant(3), int32_t(0), int32_t(5),
                                Shader::ConstantKey(HashedString(std::string_view("p")), -1)});
    const std::string text = write(scene);
    LogCapture quiet;
    for (size_t length = 0; length < text.size(); ++length) {
        const auto cut = read(text.substr(0, length));
        ASSERT_FALSE(cut) << length;
        ASSERT_EQ(status, WorkspaceReadStatus::JsonError) << length;
    }
    EXPECT_TRUE(read(text));
}

TEST_F(WorkspaceFileTest, ConstantsWithoutTypeOrValueReadAsEmpty) {
    const auto scene = read(R"({"graphicsApi": "opengl", "scene": {"constants": {
        "noType": {"value": 1}, "noValue": {"type": 12}, "fraction": {"type": 1.5, "value": 1},
        "big": {"type": 4, "value": 1e300, "min": -1e300, "max": 2.5}}}})",
                            GraphicsApi::OpenGL);
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->parameters.size(), 4u);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(scene->parameters[i].value.type(), ShaderConstantType::Empty) << i;
    }
    EXPECT_EQ(std::get<int32_t>(scene->parameters[0].max), 2); // "big": truncated, never out of range
    EXPECT_EQ(scene->parameters[0].value.type(), ShaderConstantType::Int);
}

TEST_F(WorkspaceFileTest, PathsAreStoredRelativeToTheWorkspaceFolder) {
    WorkspaceScene scene;
    auto object = std::make_unique<SceneObject>();
    object->id = 1;
    object->stageFiles[0] = directory / "x.hlsl";
    object->stageFiles[4] = directory / "sub" / "y.hlsl";
    object->stageFiles[2] = directory / ".." / "elsewhere" / "z.hlsl";
    object->stageMask = 0x1F;
    object->textures.push_back({pathToWide(directory / "tex" / "a.png"), nullptr,
                                Shader::TextureKey(HashedString(std::string_view("a")), 0),
                                TextureType::Texture2D});
    scene.objects.push_back(std::move(object));

    const std::string text = write(scene);
    EXPECT_TRUE(contains(text, "\"file\": \"x.hlsl\""));
    EXPECT_TRUE(contains(text, "\"file\": \"sub/y.hlsl\""));
    EXPECT_TRUE(contains(text, "\"file\": \"../elsewhere/z.hlsl\""));
    EXPECT_TRUE(contains(text, "\"a\": \"tex/a.png\""));
    EXPECT_TRUE(contains(text, "\"file\": \"\"")); // a stage in use without a file

    const auto back = read(text);
    ASSERT_TRUE(back);
    const SceneObject& object2 = *back->objects[0];
    EXPECT_EQ(object2.stageFiles[0], directory / "x.hlsl");
    EXPECT_EQ(object2.stageFiles[4], directory / "sub" / "y.hlsl");
    EXPECT_EQ(object2.stageFiles[2], directory.parent_path() / "elsewhere" / "z.hlsl");
    EXPECT_TRUE(object2.stageFiles[1].empty());
    EXPECT_EQ(object2.stageMask, 0x1F);
}

// Stage and texture files that are symbolic links are stored and read back as
// the links the user chose, never as what they point to; ".." is resolved
// lexically, not through a linked folder.
TEST_F(WorkspaceFileTest, LinkedFilesAreStoredAndReadAsTheLinks) {
    fs::create_directories(directory / "alt");
    fs::create_directories(directory / "real" / "deep");
    std::ofstream(directory / "alt" / "CratePS_alt.hlsl") << "float4 psmain() : SV_TARGET { return 1; }\n";
    std::ofstream(directory / "alt" / "bricks.png") << "not read";
    fs::create_symlink("alt/CratePS_alt.hlsl", directory / "CratePS.hlsl");
    fs::create_symlink("alt/bricks.png", directory / "bricks.png");
    // "linked/.." is this folder as written, "real" as the system resolves it.
    fs::create_directory_symlink("real/deep", directory / "linked");

    WorkspaceScene scene;
    auto object = std::make_unique<SceneObject>();
    object->id = 1;
    object->stageFiles[0] = directory / "linked" / ".." / "v.hlsl";
    object->stageFiles[4] = directory / "CratePS.hlsl";
    object->textures.push_back({pathToWide(directory / "bricks.png"), nullptr,
                                Shader::TextureKey(HashedString(std::string_view("bricks")), 0),
                                TextureType::Texture2D});
    scene.objects.push_back(std::move(object));

    const std::string text = write(scene);
    EXPECT_TRUE(contains(text, "\"file\": \"CratePS.hlsl\"")) << text;
    EXPECT_TRUE(contains(text, "\"file\": \"v.hlsl\"")) << text;
    EXPECT_TRUE(contains(text, "\"bricks\": \"bricks.png\"")) << text;

    const auto back = read(text);
    ASSERT_TRUE(back);
    const SceneObject& read = *back->objects[0];
    EXPECT_EQ(read.stageFiles[4], directory / "CratePS.hlsl");
    EXPECT_EQ(read.stageFiles[0], directory / "v.hlsl");
    const auto texture = read.rememberedTextures.find(HashedString(std::string_view("bricks")).hash());
    ASSERT_NE(texture, read.rememberedTextures.end());
    EXPECT_EQ(pathFromWide(texture->second.path), directory / "bricks.png");

    const auto linked = this->read(R"({"graphicsApi": "directx11", "scene": {"objects": [
        {"shader": {"stages": {"pixel": {"file": "CratePS.hlsl"}, "vertex": {"file": "linked/../v.hlsl"}}}}]}})");
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->objects[0]->stageFiles[4], directory / "CratePS.hlsl");
    EXPECT_EQ(linked->objects[0]->stageFiles[0], directory / "v.hlsl");
}

// A name longer than the system takes is never looked up: the path is
// related and resolved lexically, without a warning.
TEST_F(WorkspaceFileTest, OverlongNameIsRelatedLexically) {
    WorkspaceScene scene;
    auto object = std::make_unique<SceneObject>();
    object->id = 1;
    object->name = "Long";
    const std::string longName(300, 'n');
    object->stageFiles[0] = directory / longName / ".." / "x.hlsl";
    object->stageMask = 1;
    scene.objects.push_back(std::move(object));
    LogCapture log;

    const std::string text = write(scene);
    EXPECT_TRUE(contains(text, "\"file\": \"x.hlsl\""));

    const auto back = read(fmt::format(R"({{"graphicsApi": "directx11", "scene": {{"objects": [
        {{"shader": {{"stages": {{"vertex": {{"file": "{}/y.hlsl"}}}}}}}}]}}}})",
                                       longName));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->objects[0]->stageFiles[0], directory / longName / "y.hlsl");
    EXPECT_FALSE(contains(log.text(), "warning")) << log.text();
}

TEST_F(WorkspaceFileTest, SaveReadSaveGivesIdenticalBytes) {
    WorkspaceScene scene;
    auto object = std::make_unique<SceneObject>();
    object->id = 3;
    object->name = "Lit";
    object->stageFiles[0] = writeStage("lit.vs", "constant tint float4\nconstant gain float\n"
                                                 "cbuffer Material 32 albedo:float4 rough:float\n"
                                                 "cbuffer Light 16 dir:float3\n"
                                                 "texture albedoMap 2d\ntexture normalMap 2d\nsampler s\n");
    object->stageFiles[1] = writeStage("sub/lit.hs", "controlpoints 3\n");
    object->stageMask = 1u << 0 | 1u << 1; // hull on, pixel off
    object->position = glm::vec3(0.1f, 2, 3);
    object->renderStates.raster.cullFace = CullFace::Front;
    object->renderStates.depthStencil.depthFunc = CompareFunction::Greater;
    scene.objects.push_back(std::move(object));
    scene.camera.fovY = 0.7f;
    auto first = workspaceOf(std::move(scene));
    settle();
    first->addSceneParameter(HashedString(std::string_view("gExposure")), ShaderConstant(1.5f));

    SceneObjectController& controller = *first->controllers[0];
    SceneObject& lit = controller.sceneObject;
    ASSERT_EQ(lit.constants.size(), 2u);
    lit.constants[0].value = glm::vec4(0.1f, 0.2f, 0.3f, 0.4f);
    lit.constants[0].max = 2.0f;
    ASSERT_EQ(lit.constantBuffers.size(), 2u);
    lit.constantBuffers[0].members[1].value = 0.75f;
    lit.constantBuffers[1].members[0].value = glm::vec3(0, -1, 0);
    controller.setTexturePathAt(0, pathToWide(directory / "tex" / "albedo.png"));
    SamplerDesc sampler;
    sampler.wrapV = WrapMode::Wrap;
    sampler.maxAnisotropy = 8;
    controller.setSamplerDesc(0, sampler);

    ASSERT_TRUE(first->save(directory / "first", GraphicsApi::Direct3D11));
    const std::string saved = readFile(directory / "first.qkzarn");

    auto loaded = read(saved);
    ASSERT_TRUE(loaded);
    auto second = workspaceOf(std::move(*loaded), directory / "first.qkzarn");
    settle();
    ASSERT_EQ(second->scene.objects[0]->constants.size(), 2u);
    ASSERT_TRUE(second->save(directory / "second", GraphicsApi::Direct3D11));
    EXPECT_EQ(readFile(directory / "second.qkzarn"), saved);
    EXPECT_TRUE(contains(saved, "\"hull\"") && !contains(saved, "\"pixel\""));
    EXPECT_TRUE(contains(saved, "\"albedoMap\": \"tex/albedo.png\""));
    EXPECT_TRUE(contains(saved, "\"normalMap\": null"));
}

// While the pixel stage fails the object has no bindings; a save then keeps
// every constant, buffer member, texture and sampler the object remembers by
// name, so that once the stage is fixed the reopened workspace has them all.
TEST_F(WorkspaceFileTest, SaveWhileTheProgramFailsKeepsEveryRememberedValue) {
    const fs::path pixel = writeStage("kept.ps", "// pixel\n");
    WorkspaceScene scene;
    auto object = std::make_unique<SceneObject>();
    object->id = 1;
    object->name = "Kept";
    object->stageFiles[0] = writeStage("kept.vs", "constant tint float4\n"
                                                  "cbuffer Material 32 albedo:float4 rough:float\n"
                                                  "texture albedoMap 2d\nsampler s\n");
    object->stageFiles[4] = pixel;
    scene.objects.push_back(std::move(object));
    auto edited = workspaceOf(std::move(scene));
    settle();
    SceneObjectController& controller = *edited->controllers[0];
    SceneObject& kept = controller.sceneObject;
    ASSERT_EQ(kept.constants.size(), 1u);
    ASSERT_EQ(kept.constantBuffers.size(), 1u);
    kept.constants[0].value = glm::vec4(0.1f, 0.2f, 0.3f, 0.4f);
    kept.constants[0].max = 2.0f;
    kept.constantBuffers[0].members[1].value = 0.75f;
    controller.setTexturePathAt(0, pathToWide(directory / "tex" / "albedo.png"));
    SamplerDesc sampler;
    sampler.wrapV = WrapMode::Wrap;
    sampler.maxAnisotropy = 8;
    controller.setSamplerDesc(0, sampler);
    ASSERT_TRUE(edited->save(directory / "edited", GraphicsApi::Direct3D11));
    const std::string saved = readFile(directory / "edited.qkzarn");

    const auto open = [this](const fs::path& file) {
        auto scene = read(readFile(file));
        EXPECT_TRUE(scene);
        auto opened = workspaceOf(scene ? std::move(*scene) : WorkspaceScene(), file);
        settle();
        return opened;
    };
    writeStage("kept.ps", "error X1: undeclared identifier\n");
    auto failing = open(directory / "edited.qkzarn");
    const SceneObject& broken = failing->controllers[0]->sceneObject;
    ASSERT_TRUE(broken.shader && broken.shader->get());
    EXPECT_FALSE(broken.shader->get()->isValid());
    EXPECT_TRUE(broken.constants.empty() && broken.textures.empty() && broken.samplers.empty());
    ASSERT_TRUE(failing->save(directory / "failing", GraphicsApi::Direct3D11));
    const std::string keptValues = readFile(directory / "failing.qkzarn");
    for (const char* name : {"\"tint\"", "\"Material\"", "\"rough\"", "\"albedoMap\"", "\"s\""}) {
        EXPECT_TRUE(contains(keptValues, name)) << name << "\n" << keptValues;
    }
    EXPECT_EQ(keptValues, saved);

    writeStage("kept.ps", "// pixel\n");
    auto fixed = open(directory / "failing.qkzarn");
    const SceneObject& back = fixed->controllers[0]->sceneObject;
    ASSERT_EQ(back.constants.size(), 1u);
    EXPECT_EQ(std::get<float>(back.constants[0].max), 2.0f);
    ASSERT_EQ(back.constantBuffers.size(), 1u);
    EXPECT_EQ(*static_cast<const float*>(back.constantBuffers[0].members[1].value.data()), 0.75f);
    ASSERT_EQ(back.textures.size(), 1u);
    EXPECT_EQ(back.textures[0].path, pathToWide(directory / "tex" / "albedo.png"));
    ASSERT_EQ(back.samplers.size(), 1u);
    EXPECT_EQ(back.samplers[0].desc, sampler);
    ASSERT_TRUE(fixed->save(directory / "fixed", GraphicsApi::Direct3D11));
    EXPECT_EQ(readFile(directory / "fixed.qkzarn"), saved);
}

// A scene parameter without a name is refused (it could be neither found nor
// dragged); the file's other values still load, and the log says so once.
TEST_F(WorkspaceFileTest, SceneParameterWithoutANameIsRefused) {
    LogCapture log;
    const auto scene = read(R"({"graphicsApi": "directx11", "version": 2, "scene": {
        "constants": {"": {"type": 12, "value": 1.0}, "gExposure": {"type": 12, "value": 2.0}},
        "camera": {"nearPlane": 0.5},
        "objects": [{"id": 3, "name": "Kept"}]}})");
    ASSERT_TRUE(scene) << int(status);
    ASSERT_EQ(scene->parameters.size(), 1u);
    EXPECT_EQ(scene->parameters[0].key.name.characters(), "gExposure");
    EXPECT_EQ(scene->camera.nearPlane, 0.5f);
    ASSERT_EQ(scene->objects.size(), 1u);
    EXPECT_EQ(scene->objects[0]->name, "Kept");
    const std::string text = log.text();
    const std::string line = "Ignored a scene parameter without a name in the workspace.";
    ASSERT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos) << text;
}

// Every element of an array (a component list across the whole array).
std::vector<float> floatsOf(const ShaderConstant& value) {
    std::vector<float> floats(value.byteSize() / sizeof(float));
    std::memcpy(floats.data(), value.data(), floats.size() * sizeof(float));
    return floats;
}

const ConstantEntry* bufferMember(const SceneObject& object, std::string_view name) {
    for (const ConstantBufferEntry& buffer : object.constantBuffers) {
        for (const ConstantEntry& member : buffer.members) {
            if (member.key.name.characters() == name) {
                return &member;
            }
        }
    }
    return nullptr;
}

// Arrays of lights or of blur weights keep every element through a save and
// a reopen, in the loose constants and in buffers alike.
TEST_F(WorkspaceFileTest, ArrayConstantsKeepEveryElementThroughASaveAndReopen) {
    WorkspaceScene scene;
    auto object = std::make_unique<SceneObject>();
    object->id = 1;
    object->name = "Palette";
    object->stageFiles[0] = writeStage("palette.vs", "constant gTint float4 2\n"
                                                     "cbuffer Palette 32 colors:float4:2\n");
    object->stageMask = 1u << 0;
    scene.objects.push_back(std::move(object));
    auto edited = workspaceOf(std::move(scene));
    settle();
    SceneObject& palette = edited->controllers[0]->sceneObject;
    ASSERT_EQ(palette.constants.size(), 1u);
    ASSERT_EQ(palette.constants[0].value.count(), 2u);
    const float tint[8] = {0, 0, 0, 0, 1, 0, 0, 1};
    std::memcpy(palette.constants[0].value.data(), tint, sizeof tint);
    ConstantEntry* colors = const_cast<ConstantEntry*>(bufferMember(palette, "colors"));
    ASSERT_NE(colors, nullptr);
    ASSERT_EQ(colors->value.count(), 2u);
    const float colours[8] = {0.5f, 0, 0, 0, 0, 1, 0, 0};
    std::memcpy(colors->value.data(), colours, sizeof colours);
    ASSERT_TRUE(edited->save(directory / "palette", GraphicsApi::Direct3D11));
    const std::string saved = readFile(directory / "palette.qkzarn");
    const nlohmann::json document = nlohmann::json::parse(saved);
    const nlohmann::json& shader = document["scene"]["objects"][0]["shader"];
    EXPECT_EQ(shader["constants"]["gTint"]["value"], nlohmann::json::parse("[0.0,0.0,0.0,0.0,1.0,0.0,0.0,1.0]"));
    EXPECT_EQ(shader["constantBuffers"]["Palette"]["colors"]["value"],
              nlohmann::json::parse("[0.5,0.0,0.0,0.0,0.0,1.0,0.0,0.0]"));

    auto loaded = read(saved);
    ASSERT_TRUE(loaded);
    auto reopened = workspaceOf(std::move(*loaded), directory / "palette.qkzarn");
    settle();
    const SceneObject& back = reopened->controllers[0]->sceneObject;
    ASSERT_EQ(back.constants.size(), 1u);
    EXPECT_EQ(floatsOf(back.constants[0].value), std::vector<float>(tint, tint + 8));
    ASSERT_NE(bufferMember(back, "colors"), nullptr);
    EXPECT_EQ(floatsOf(bufferMember(back, "colors")->value), std::vector<float>(colours, colours + 8));
}

struct ArrayFileCase {
    const char* name;
    const char* value;           // the stored "value" of a float3[3]
    std::vector<float> elements; // what the object's constant holds after the load
};

void PrintTo(const ArrayFileCase& c, std::ostream* os) { *os << c.name; }

class WorkspaceArrayFileTest : public WorkspaceFileTest, public testing::WithParamInterface<ArrayFileCase> {};

// A file of today's form (the first element only) still gives its element;
// a file holding every element gives them all.
TEST_P(WorkspaceArrayFileTest, StoredElementsReachTheArrayConstant) {
    const ArrayFileCase& c = GetParam();
    const fs::path stage = writeStage("lights.vs", "constant gLights float3 3\n");
    const std::string text = std::string(R"({"graphicsApi": "directx11", "version": 2, "scene": {"objects": [
        {"id": 1, "name": "Lights", "shader": {"stages": {"vertex": {"file": "lights.vs", "entryPoint": "main"}},
         "constants": {"gLights": {"type": 14, "value": )") + c.value + "}}}}]}}";
    (void)stage;
    auto loaded = read(text);
    ASSERT_TRUE(loaded) << int(status);
    auto workspace = workspaceOf(std::move(*loaded), directory / "lights.qkzarn");
    settle();
    const SceneObject& lights = workspace->controllers[0]->sceneObject;
    ASSERT_EQ(lights.constants.size(), 1u);
    EXPECT_EQ(lights.constants[0].value.count(), 3u);
    EXPECT_EQ(floatsOf(lights.constants[0].value), c.elements);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, WorkspaceArrayFileTest,
    testing::Values(ArrayFileCase{"EveryElement", "[1, 2, 3, 4, 5, 6, 7, 8, 9]", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
                    ArrayFileCase{"FirstElementOnly", "[1, 2, 3]", {1, 2, 3, 0, 0, 0, 0, 0, 0}},
                    ArrayFileCase{"MoreElementsThanDeclared", "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]",
                                  {1, 2, 3, 4, 5, 6, 7, 8, 9}}),
    [](const testing::TestParamInfo<ArrayFileCase>& info) { return std::string(info.param.name); });

// Stages may declare buffers of one name with members of their own (a
// per-object buffer in each stage): each member reaches its stage's buffer and
// can be edited, and the save keeps one entry for the name holding every
// member, the form a workspace of one buffer per name has always had.
TEST_F(WorkspaceFileTest, SameNamedBuffersOfTwoStagesKeepTheirOwnMembersUnderOneEntry) {
    writeStage("object.vs", "cbuffer PerObject 64 World:float4x4\n");
    writeStage("object.ps", "cbuffer PerObject 16 Color:float4\n");
    auto loaded = read(R"({"graphicsApi": "directx11", "version": 2, "scene": {"objects": [
        {"id": 1, "name": "Object", "shader": {
         "stages": {"vertex": {"file": "object.vs", "entryPoint": "main"},
                    "pixel": {"file": "object.ps", "entryPoint": "main"}},
         "constantBuffers": {"PerObject": {
             "World": {"type": 28, "value": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]},
             "Color": {"type": 15, "value": [0, 1, 0, 1]}}}}}]}})");
    ASSERT_TRUE(loaded) << int(status);
    auto workspace = workspaceOf(std::move(*loaded), directory / "object.qkzarn");
    settle();
    const SceneObject& object = workspace->controllers[0]->sceneObject;
    ASSERT_EQ(object.constantBuffers.size(), 2u);
    ASSERT_EQ(object.constantBuffers[0].members.size(), 1u);
    ASSERT_EQ(object.constantBuffers[1].members.size(), 1u);
    EXPECT_EQ(object.constantBuffers[0].members[0].key.name.characters(), "World");
    EXPECT_EQ(object.constantBuffers[1].members[0].key.name.characters(), "Color");
    EXPECT_EQ(floatsOf(object.constantBuffers[0].members[0].value)[5], 1.0f);
    EXPECT_EQ(floatsOf(object.constantBuffers[1].members[0].value), (std::vector<float>{0, 1, 0, 1}));

    ASSERT_TRUE(workspace->save(directory / "saved", GraphicsApi::Direct3D11));
    const nlohmann::json document = nlohmann::json::parse(readFile(directory / "saved.qkzarn"));
    const nlohmann::json& buffers = document["scene"]["objects"][0]["shader"]["constantBuffers"];
    ASSERT_EQ(buffers.size(), 1u) << buffers.dump();
    EXPECT_EQ(buffers["PerObject"]["Color"]["value"], nlohmann::json::parse("[0.0,1.0,0.0,1.0]")) << buffers.dump();
    EXPECT_EQ(buffers["PerObject"]["World"]["value"].size(), 16u) << buffers.dump();
}

} // namespace
