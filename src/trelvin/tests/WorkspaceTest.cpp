#include "WorkspaceFixture.h"
#include "support/LogCapture.h"
#include "vandril/core/Settings.h"

#include <gtest/gtest.h>
#include <imgui.h>

namespace {

namespace fs = std::filesystem;

class WorkspaceTest : public ::testing::Test, public WorkspaceFixture {
protected:
    std::vector<int32_t> ids(const Workspace& workspace) {
        std::vector<int32_t> result;
        for (const auto& object : workspace.scene.objects) {
            result.push_back(object->id);
        }
        return result;
    }
    // The selected object's id, checking that the controller belongs to it; 0 for none.
    int32_t selectedId(const Workspace& workspace) {
        if (workspace.scene.selectedObject == nullptr) {
            EXPECT_EQ(workspace.selectedController, nullptr);
            return 0;
        }
        EXPECT_NE(workspace.selectedController, nullptr);
        if (workspace.selectedController != nullptr) {
            EXPECT_EQ(&workspace.selectedController->sceneObject, workspace.scene.selectedObject);
        }
        return workspace.scene.selectedObject->id;
    }
};

TEST_F(WorkspaceTest, FirstAddedObjectIsObject1AndSelectedSecondKeepsTheSelection) {
    auto workspace = Workspace::createNew(resources());
    SceneObjectController* first = workspace->addSceneObject();
    EXPECT_EQ(first->sceneObject.name, "Object1");
    EXPECT_EQ(selectedId(*workspace), 1);
    EXPECT_TRUE(workspace->objectsChanged);

    workspace->addSceneObject();
    EXPECT_EQ(workspace->scene.objects[1]->name, "Object2");
    EXPECT_EQ(selectedId(*workspace), 1);
    EXPECT_EQ(workspace->controllers.size(), workspace->scene.objects.size());
}

TEST_F(WorkspaceTest, NextObjectFollowsTheLargestLoadedId) {
    auto workspace = workspaceOf(sceneWithIds({3, 7}));
    EXPECT_EQ(workspace->addSceneObject()->sceneObject.name, "Object8");
}

TEST_F(WorkspaceTest, MissingNonPositiveAndRepeatedIdsBecomeUnique) {
    auto workspace = workspaceOf(sceneWithIds({0, 5, 5, -2, 3}));
    EXPECT_EQ(ids(*workspace), (std::vector<int32_t>{6, 5, 7, 8, 3}));
    EXPECT_EQ(workspace->nextObjectId, 9);

    WorkspaceScene largest = sceneWithIds({INT32_MAX, INT32_MAX, 2});
    makeObjectIdsUnique(largest);
    EXPECT_EQ(largest.objects[1]->id, 1);
}

// Ids read from a file may reach the top of the range: new objects then take
// the lowest free ids instead of counting past it, and every one is removed by its id.
TEST_F(WorkspaceTest, ObjectsAddedAfterTheLargestPossibleIdTakeTheLowestFree) {
    auto workspace = workspaceOf(sceneWithIds({INT32_MAX, 1}));
    EXPECT_EQ(workspace->addSceneObject()->sceneObject.name, "Object2");
    EXPECT_EQ(workspace->addSceneObject()->sceneObject.id, 3);
    EXPECT_EQ(ids(*workspace), (std::vector<int32_t>{INT32_MAX, 1, 2, 3}));
    for (const int32_t id : {2, INT32_MAX, 3, 1}) {
        workspace->removeSceneObject(id);
    }
    EXPECT_TRUE(workspace->scene.objects.empty());
    EXPECT_EQ(workspace->addSceneObject()->sceneObject.id, 1);
}

struct RemovalCase {
    const char* name;
    std::vector<int32_t> objects;
    int32_t selected; // 0: nothing selected
    int32_t removed;
    int32_t selectedAfter;
    std::vector<int32_t> remaining;
};

class WorkspaceRemovalTest : public WorkspaceTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(WorkspaceRemovalTest, SelectsByTheRule) {
    const RemovalCase& c = GetParam();
    auto workspace = Workspace::createNew(resources());
    for (size_t i = 0; i < c.objects.size(); ++i) {
        workspace->addSceneObject();
    }
    if (c.selected != 0) {
        for (size_t i = 0; i < c.objects.size(); ++i) {
            if (workspace->scene.objects[i]->id == c.selected) {
                workspace->scene.selectedObject = workspace->scene.objects[i].get();
                workspace->selectedController = workspace->controllers[i].get();
            }
        }
    } else {
        workspace->scene.selectedObject = nullptr;
        workspace->selectedController = nullptr;
    }
    workspace->objectsChanged = false;

    workspace->removeSceneObject(c.removed);

    EXPECT_EQ(selectedId(*workspace), c.selectedAfter);
    EXPECT_EQ(ids(*workspace), c.remaining);
    ASSERT_EQ(workspace->controllers.size(), workspace->scene.objects.size());
    for (size_t i = 0; i < workspace->controllers.size(); ++i) {
        EXPECT_EQ(&workspace->controllers[i]->sceneObject, workspace->scene.objects[i].get());
    }
    EXPECT_EQ(workspace->objectsChanged, c.remaining.size() != c.objects.size());
}

const RemovalCase kRemovalCases[] = {
    {"SelectedMiddleSelectsTheOneBefore", {1, 2, 3}, 2, 2, 1, {1, 3}},
    {"SelectedFirstSelectsTheNewFirst", {1, 2, 3}, 1, 1, 2, {2, 3}},
    {"OnlyObjectLeavesNoSelection", {1}, 1, 1, 0, {}},
    {"OtherObjectKeepsTheSelection", {1, 2, 3}, 3, 1, 3, {2, 3}},
    {"NothingSelectedStaysSo", {1, 2}, 0, 2, 0, {1}},
    {"UnknownIdChangesNothing", {1, 2}, 2, 9, 2, {1, 2}},
};

INSTANTIATE_TEST_SUITE_P(Cases, WorkspaceRemovalTest, ::testing::ValuesIn(kRemovalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkspaceTest, FirstRenderTextureIsSelectedAndItsRemovalKeepsTheRecord) {
    auto workspace = Workspace::createNew(resources());
    RenderTextureView* view = workspace->addRenderTexture();
    EXPECT_EQ(view->renderTexture->id, 0);
    EXPECT_EQ(view->renderTexture->name, "RenderTexture0");
    EXPECT_EQ(view->renderTexture->format, pixtype::Format::R8G8B8A8_UNORM);
    EXPECT_EQ(workspace->selectedRenderTextureView, view);
    workspace->addRenderTexture();
    EXPECT_EQ(workspace->selectedRenderTextureView, view);

    workspace->removeRenderTexture(0);
    EXPECT_EQ(workspace->selectedRenderTextureView, nullptr);
    ASSERT_EQ(workspace->renderTextureViews.size(), 1u);
    EXPECT_EQ(workspace->renderTextureViews[0]->renderTexture->name, "RenderTexture1");
    EXPECT_EQ(workspace->scene.renderTextures.size(), 2u);
}

TEST_F(WorkspaceTest, SceneParameterNamesAreUnique) {
    auto workspace = Workspace::createNew(resources());
    const HashedString name(std::string_view("gTint"));
    EXPECT_TRUE(workspace->addSceneParameter(name, ShaderConstantType::Float3));
    EXPECT_TRUE(workspace->sceneParametersChanged);

    ShaderConstant value(glm::mat4(2.0f));                  // 64 bytes inline
    ShaderConstant large(ShaderConstantType::Double4x4, 1); // 128 bytes on the heap
    EXPECT_FALSE(workspace->addSceneParameter(name, std::move(large)));
    EXPECT_EQ(large.type(), ShaderConstantType::Empty);
    EXPECT_EQ(large.count(), 1u);
    ASSERT_EQ(workspace->scene.parameters.size(), 1u);
    const ConstantEntry& entry = workspace->scene.parameters[0];
    EXPECT_EQ(entry.value.type(), ShaderConstantType::Float3);
    EXPECT_EQ(entry.key.index, -1);
    EXPECT_EQ(entry.key.name.characters(), "gTint");
    EXPECT_EQ(std::get<float>(entry.min), 0.0f);
    EXPECT_TRUE(workspace->hasSceneParameter(name.hash()));

    EXPECT_TRUE(workspace->addSceneParameter(HashedString(std::string_view("m")), std::move(value)));
    EXPECT_EQ(value.type(), ShaderConstantType::Empty);
    EXPECT_EQ(value.count(), 1u);
    EXPECT_EQ(workspace->scene.parameters[1].value.type(), ShaderConstantType::Float4x4);

    EXPECT_TRUE(workspace->addSceneParameter(HashedString(std::string_view("b")), ShaderConstantType::Bool2));
    EXPECT_EQ(std::get<bool>(workspace->scene.parameters[2].max), true);
}

class WorkspaceWindowTest : public WorkspaceTest {
protected:
    WorkspaceWindowTest() : settings(directory / "settings" / "app.config") { ImGui::CreateContext(); }
    ~WorkspaceWindowTest() override { ImGui::DestroyContext(); }

    nlohmann::json stored(const char* key) {
        std::lock_guard lock(settings.mutex());
        const auto it = settings.find("localWorkspace", key);
        return it ? **it : nlohmann::json();
    }

    Settings settings;
};

TEST_F(WorkspaceWindowTest, SettersWriteOnlyWhenTheValueChanges) {
    auto workspace = Workspace::createNew(resources());
    workspace->loadWindowSettings(settings);
    EXPECT_FALSE(settings.isDirty());

    using Setter = void (Workspace::*)(bool);
    const std::pair<Setter, const char*> setters[] = {
        {&Workspace::setSceneObjectsWindowOpen, "sceneObjectsWindowOpen"},
        {&Workspace::setTexturesWindowOpen, "texturesWindowOpen"},
        {&Workspace::setParametersWindowOpen, "parametersWindowOpen"},
        {&Workspace::setCameraWindowOpen, "cameraWindowOpen"},
    };
    for (const auto& [setter, key] : setters) {
        (workspace.get()->*setter)(true);
        EXPECT_TRUE(stored(key).is_null()) << key;
        (workspace.get()->*setter)(false);
        EXPECT_EQ(stored(key), false) << key;
    }
    EXPECT_FALSE(workspace->sceneObjectsWindowOpen);
    EXPECT_FALSE(workspace->cameraWindowOpen);
    EXPECT_TRUE(settings.isDirty());

    auto reloaded = Workspace::createNew(resources());
    reloaded->loadWindowSettings(settings);
    EXPECT_FALSE(reloaded->texturesWindowOpen);
}

TEST_F(WorkspaceWindowTest, OpacityIsStoredAsGivenAndClampedForImGui) {
    auto workspace = Workspace::createNew(resources());
    workspace->loadWindowSettings(settings);
    workspace->setWindowOpacity(1.0f);
    EXPECT_FALSE(settings.isDirty());

    workspace->setWindowOpacity(1.5f);
    EXPECT_EQ(workspace->windowOpacity, 1.5f);
    EXPECT_EQ(ImGui::GetStyle().Alpha, 1.0f);
    EXPECT_TRUE(stored("windowOpacity").is_number_float());
    EXPECT_EQ(stored("windowOpacity"), 1.5);

    workspace->setWindowOpacity(0.25f);
    EXPECT_EQ(ImGui::GetStyle().Alpha, 0.25f);
}

TEST_F(WorkspaceWindowTest, StoredIntegerOpacityReadsAsAbsent) {
    settings.setInt("localWorkspace", "windowOpacity", 1);
    ImGui::GetStyle().Alpha = 0.5f;
    auto workspace = Workspace::createNew(resources());
    workspace->loadWindowSettings(settings);
    EXPECT_EQ(workspace->windowOpacity, 0.5f);

    {
        std::lock_guard lock(settings.mutex());
        settings.root()["localWorkspace"]["windowOpacity"] = 0.75;
    }
    workspace->loadWindowSettings(settings);
    EXPECT_EQ(workspace->windowOpacity, 0.75f);
    EXPECT_EQ(ImGui::GetStyle().Alpha, 0.75f);
}

class WorkspaceSaveTest : public WorkspaceTest {
protected:
    std::unique_ptr<Workspace> changedWorkspace() {
        auto workspace = Workspace::createNew(resources());
        workspace->addSceneObject()->nameChanged = true;
        workspace->addSceneParameter(HashedString(std::string_view("p")), ShaderConstantType::Float);
        return workspace;
    }
};

TEST_F(WorkspaceSaveTest, ExtensionFollowsTheApiAndASaveClearsEveryFlag) {
    struct Case {
        const char* file;
        GraphicsApi api;
        const char* written;
    };
    const Case cases[] = {
        {"old.qkw", GraphicsApi::Direct3D11, "old.qkzarn"},
        {"plain", GraphicsApi::OpenGL, "plain.qkogl"},
        {"sub/kept.qkzarn", GraphicsApi::Direct3D11, "sub/kept.qkzarn"},
        {"other.qkogl", GraphicsApi::Direct3D11, "other.qkzarn"},
    };
    for (const Case& c : cases) {
        auto workspace = changedWorkspace();
        ASSERT_TRUE(workspace->save(directory / c.file, c.api)) << c.file;
        EXPECT_EQ(workspace->path, directory / c.written);
        EXPECT_TRUE(fs::is_regular_file(directory / c.written)) << c.written;
        EXPECT_FALSE(workspace->hasUnsavedChanges());
        EXPECT_FALSE(workspace->controllers[0]->nameChanged);
    }
    EXPECT_FALSE(fs::exists(directory / "old.qkw"));
}

TEST_F(WorkspaceSaveTest, FolderBlockedByAFileKeepsPathAndFlags) {
    writeStage("blocker", "");
    auto workspace = changedWorkspace();
    LogCapture log;
    const auto result = workspace->save(directory / "blocker" / "w.qkzarn", GraphicsApi::Direct3D11);

    ASSERT_FALSE(result);
    const std::string expected =
        fmt::format("Failed to save workspace '{}'. Could not create directory '{}'. Error: ",
                    (directory / "blocker" / "w.qkzarn").string(), (directory / "blocker").string());
    EXPECT_EQ(result.error().rfind(expected, 0), 0u) << result.error();
    EXPECT_NE(log.text().find("error: " + expected), std::string::npos) << log.text();
    EXPECT_TRUE(workspace->path.empty());
    EXPECT_TRUE(workspace->objectsChanged);
    EXPECT_TRUE(workspace->sceneParametersChanged);
    EXPECT_TRUE(workspace->controllers[0]->nameChanged);
}

TEST_F(WorkspaceSaveTest, FailedWriteLeavesTheOldFileWhole) {
    const fs::path file = directory / "w.qkzarn";
    auto workspace = changedWorkspace();
    ASSERT_TRUE(workspace->save(file, GraphicsApi::Direct3D11));
    const std::string before = readFile(file);
    workspace->addSceneObject();
    // A file marked read-only is refused, for the superuser too.
    fs::permissions(file, fs::perms::owner_read);
    LogCapture log;

    const auto result = workspace->save(file, GraphicsApi::Direct3D11);

    ASSERT_FALSE(result);
    // The atomic write's own sentence says why.
    EXPECT_EQ(result.error(),
              fmt::format("Failed to save workspace '{}'. You have no permission to write '{}'; it was left as it was.",
                          file.string(), file.string()));
    EXPECT_NE(log.text().find(result.error()), std::string::npos);
    EXPECT_EQ(readFile(file), before);
    EXPECT_TRUE(workspace->objectsChanged);
}

} // namespace
