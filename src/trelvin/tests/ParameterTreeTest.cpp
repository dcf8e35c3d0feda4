#include "ParameterTestSupport.h"
#include "trelvin/parameters/ParameterTree.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>

namespace {

ConstantEntry floatEntry(std::string_view name, float value = 0.0f) {
    ConstantEntry entry;
    entry.value = value;
    entry.min = 0.0f;
    entry.max = 0.0f;
    entry.key = Shader::ConstantKey(HashedString(name), 0);
    return entry;
}

float floatOf(const ShaderConstant& value) {
    float result = 0.0f;
    std::memcpy(&result, value.data(), sizeof(result));
    return result;
}

class ParameterTreeTest : public ParameterFixture {
protected:
    ParameterTreeTest() {
        // Objects start with the default program's constants; each test makes its own.
        object().constants.clear();
        object().constantBuffers.clear();
        controller.clearChangeFlags();
        controller.constructed = false;
        workspace->objectsChanged = false;
        workspace->sceneParametersChanged = false;
    }
    SceneObject& object() { return controller.sceneObject; }
    ConstantBufferEntry& addBuffer(std::string_view name) {
        ConstantBufferEntry buffer;
        buffer.key = Shader::ConstantBufferKey(HashedString(name), 0);
        object().constantBuffers.push_back(std::move(buffer));
        return object().constantBuffers.back();
    }
    void addSceneParameter(std::string_view name, ShaderConstantType type = ShaderConstantType::Float) {
        workspace->addSceneParameter(HashedString(name), type);
        workspace->sceneParametersChanged = false;
    }
    // What the Object tab draws inside its child area.
    void drawObjectTab(uint32_t flags = 0) {
        const ParameterTreeContext context{&window, ParameterRowFlags::ObjectTab | flags};
        drawObjectConstantList(controller, object().constants, object().rememberedConstants, context);
        drawObjectConstantBuffers(controller, context);
    }
    // What the Scene tab draws; the drag outputs land in the members below.
    void drawSceneTab(uint32_t flags = 0) {
        draggedName.clear();
        dragTarget.release();
        const ParameterTreeContext context{&window, ParameterRowFlags::SceneTab | flags, &draggedName, &dragTarget};
        drawSceneConstantList(*workspace, context);
    }
    std::string shownText(const std::function<void()>& draw) {
        std::string text;
        imgui.frame([&] { text = ImguiHarness::logged(draw); });
        return text;
    }
    static bool shows(const std::string& text, std::string_view header) {
        return text.find(std::string("### ") + std::string(header) + " ###") != std::string::npos;
    }

    SceneObjectController& controller = *workspace->addSceneObject();
    std::string draggedName;
    HashedString dragTarget;
};

// Where the edited row sits and what is edited, and what each must change.
struct EffectCase {
    const char* name;
    int where; // 0 loose object constant, 1 buffer member, 2 scene parameter
    bool editValue; // else the upper bound
    bool constructed;
    bool remembered, constantsChanged, dirty, constantBuffersChanged, sceneParametersChanged;
};

const EffectCase kEffects[] = {
    {"LooseValueBeforeConstruction", 0, true, false, true, false, false, false, false},
    {"LooseValue", 0, true, true, true, true, false, false, false},
    {"LooseBound", 0, false, true, true, true, false, false, false},
    {"MemberValueBeforeConstruction", 1, true, false, true, false, true, false, false},
    {"MemberValue", 1, true, true, true, true, true, true, false},
    {"MemberBound", 1, false, true, true, true, false, false, false},
    {"SceneValue", 2, true, true, false, false, false, false, true},
    {"SceneBound", 2, false, true, false, false, false, false, true},
};

class ParameterTreeEffectsTest : public ParameterTreeTest, public ::testing::WithParamInterface<EffectCase> {};

TEST_P(ParameterTreeEffectsTest, EditChangesWhatItsRowOwns) {
    const EffectCase& c = GetParam();
    controller.constructed = c.constructed;
    std::function<void()> frame;
    if (c.where == 0) {
        object().constants.push_back(floatEntry("gValue", 1.0f));
        frame = [&] { drawObjectTab(); };
    } else if (c.where == 1) {
        addBuffer("Material").members.push_back(floatEntry("gValue", 1.0f));
        frame = [&] { drawObjectTab(); };
    } else {
        addSceneParameter("gValue");
        frame = [&] { drawSceneTab(); };
    }
    if (c.editValue) {
        typeIntoDrag(imgui.rectOf(idOf({"gValue", "##drag"}), frame).GetCenter(), "4", frame);
    } else {
        imgui.clickItem(idOf({"gValue", "max"}), frame);
        imgui.type("8", frame);
    }
    const ConstantEntry& edited = c.where == 0   ? object().constants[0]
                                  : c.where == 1 ? object().constantBuffers[0].members[0]
                                                 : workspace->scene.parameters[0];
    EXPECT_EQ(floatOf(edited.value), c.editValue ? 4.0f : c.where == 2 ? 0.0f : 1.0f);
    EXPECT_EQ(std::get<float>(edited.max), c.editValue ? 0.0f : 8.0f);

    const uint64_t hash = HashedString(std::string_view("gValue")).hash();
    const auto& remembered = c.where == 1 ? object().rememberedBufferConstants[HashedString(std::string_view("Material")).hash()]
                                          : object().rememberedConstants;
    ASSERT_EQ(remembered.contains(hash), c.remembered);
    if (c.remembered) {
        EXPECT_EQ(floatOf(remembered.at(hash).value), floatOf(edited.value));
        EXPECT_EQ(std::get<float>(remembered.at(hash).max), std::get<float>(edited.max));
    }
    EXPECT_EQ(controller.constantsChanged, c.constantsChanged);
    if (c.where == 1) {
        EXPECT_EQ(object().constantBuffers[0].dirty, c.dirty);
    }
    EXPECT_EQ(controller.constantBuffersChanged, c.constantBuffersChanged);
    EXPECT_EQ(workspace->sceneParametersChanged, c.sceneParametersChanged);
}

INSTANTIATE_TEST_SUITE_P(Rows, ParameterTreeEffectsTest, ::testing::ValuesIn(kEffects),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParameterTreeTest, SearchTextMatchesNamesWithoutRegardToCase) {
    for (const char* name : {"gColor", "COLOR", "cl"}) {
        object().constants.push_back(floatEntry(name));
        addSceneParameter(std::string("s") + name);
    }
    window.searchText = "col";
    std::string text = shownText([&] { drawObjectTab(); });
    EXPECT_TRUE(shows(text, "gColor (float)"));
    EXPECT_TRUE(shows(text, "COLOR (float)"));
    EXPECT_FALSE(shows(text, "cl (float)")) << "a text longer than the name never matches";
    text = shownText([&] { drawSceneTab(); });
    EXPECT_TRUE(shows(text, "sgColor (float)"));
    EXPECT_TRUE(shows(text, "sCOLOR (float)"));
    EXPECT_FALSE(shows(text, "scl (float)"));
    window.searchText.clear();
    text = shownText([&] { drawObjectTab(); });
    EXPECT_TRUE(shows(text, "cl (float)"));
}

TEST_F(ParameterTreeTest, OverriddenRowsHideOnlyWhenTheSettingIsOff) {
    object().constants.push_back(floatEntry("gTint"));
    addBuffer("Material").members.push_back(floatEntry("gScale"));
    object().constants.push_back(floatEntry("gOwn"));
    addSceneParameter("gTint");
    addSceneParameter("gScale", ShaderConstantType::Int4); // another type still overrides
    window.showOverridden = false;
    std::string text = shownText([&] { drawObjectTab(); });
    EXPECT_FALSE(shows(text, "gTint (float)"));
    EXPECT_FALSE(shows(text, "gScale (float)"));
    EXPECT_TRUE(shows(text, "gOwn (float)"));
    EXPECT_NE(text.find("Material"), std::string::npos) << "the buffer's header stays";

    window.showOverridden = true;
    int signs = 0;
    imgui.frame([&] {
        ImDrawList* list = ImGui::GetWindowDrawList();
        const int first = list->VtxBuffer.Size;
        drawObjectTab();
        for (int i = first; i < list->VtxBuffer.Size; ++i) {
            signs += list->VtxBuffer[i].col == IM_COL32(231, 180, 22, 255) ? 1 : 0;
        }
    });
    EXPECT_GT(signs, 0) << "the overridden sign in (231, 180, 22)";
    text = shownText([&] { drawObjectTab(); });
    EXPECT_TRUE(shows(text, "gTint (float)"));
    EXPECT_TRUE(shows(text, "gScale (float)"));
}

TEST_F(ParameterTreeTest, ShaderRebuildAloneIsNoUnsavedChange) {
    // A rebuilt program flags every buffer for upload; drawing it must not mark the workspace unsaved.
    controller.constructed = true;
    addBuffer("Material").members.push_back(floatEntry("gScale"));
    object().constantBuffers[0].dirty = true;
    imgui.frame([&] { drawObjectTab(); });
    EXPECT_FALSE(controller.constantBuffersChanged);
    EXPECT_TRUE(object().constantBuffers[0].dirty) << "still uploaded at the next bind";
    EXPECT_FALSE(workspace->hasUnsavedChanges());
    // The first open header gets an empty remembered map.
    EXPECT_TRUE(object().rememberedBufferConstants.contains(HashedString(std::string_view("Material")).hash()));
}

TEST_F(ParameterTreeTest, EmptyValuesAndUnknownCodesDrawNothing) {
    ConstantEntry empty = floatEntry("gGone");
    empty.value.reset();
    object().constants.push_back(std::move(empty));
    const std::string text = shownText([&] { drawObjectTab(); });
    EXPECT_TRUE(text.empty()) << text;
    EXPECT_TRUE(object().rememberedConstants.empty());
}

TEST_F(ParameterTreeTest, BoundsOfAnotherKindAreConvertedByValue) {
    ConstantEntry count;
    count.value = int32_t(3);
    count.min = 2.75f;
    count.max = 1e20;
    count.key = Shader::ConstantKey(HashedString(std::string_view("gCount")), 0);
    object().constants.push_back(std::move(count));
    ConstantEntry scale = floatEntry("gScale");
    scale.min = -1e300;
    scale.max = uint32_t(7);
    object().constants.push_back(std::move(scale));
    imgui.frame([&] { drawObjectTab(); });
    EXPECT_EQ(std::get<int32_t>(object().constants[0].min), 2);
    EXPECT_EQ(std::get<int32_t>(object().constants[0].max), INT32_MAX);
    EXPECT_EQ(std::get<float>(object().constants[1].min), -std::numeric_limits<float>::max());
    EXPECT_EQ(std::get<float>(object().constants[1].max), 7.0f);
}

TEST_F(ParameterTreeTest, DeletingTheSecondOfThreeKeepsTheOthersInOrder) {
    for (const char* name : {"a", "b", "c"}) {
        addSceneParameter(name);
    }
    auto frame = [&] { drawSceneTab(); };
    imgui.clickItem(idOf({"b", "\xef\x87\xb8"}), frame);
    ASSERT_EQ(workspace->scene.parameters.size(), 2u);
    EXPECT_EQ(workspace->scene.parameters[0].key.name.characters(), "a");
    EXPECT_EQ(workspace->scene.parameters[1].key.name.characters(), "c");
    EXPECT_FALSE(workspace->hasSceneParameter(HashedString(std::string_view("b")).hash()));
    EXPECT_TRUE(workspace->sceneParametersChanged);
    // Only scene rows on the Scene tab offer the delete button.
    const std::string trash = "\xef\x87\xb8";
    imgui.mouse(ImVec2(1270.0f, 710.0f)); // no tooltip over the rows
    imgui.frame(frame);
    const std::string sceneText = shownText([&] { drawSceneTab(); });
    EXPECT_NE(sceneText.find(trash), std::string::npos) << sceneText;
    object().constants.push_back(floatEntry("d"));
    EXPECT_EQ(shownText([&] { drawObjectTab(); }).find(trash), std::string::npos);
}

TEST_F(ParameterTreeTest, TwoDeletionsInOneFrameRemoveBoth) {
    for (const char* name : {"a", "b", "c", "d"}) {
        addSceneParameter(name);
    }
    auto frame = [&] { drawSceneTab(); };
    const ImVec2 deleteB = imgui.rectOf(idOf({"b", "\xef\x87\xb8"}), frame).GetCenter();
    const ImGuiID deleteC = idOf({"c", "\xef\x87\xb8"});
    imgui.mouse(deleteB);
    imgui.frame(frame);
    imgui.mouse(deleteB, true);
    imgui.frame(frame);
    // c's button is activated through navigation in the frame in which the
    // mouse button comes up over b's.
    imgui.frame([&] {
        ImGui::ActivateItem(deleteC);
        frame();
    });
    ASSERT_EQ(workspace->scene.parameters.size(), 4u);
    imgui.mouse(deleteB);
    imgui.frame(frame);
    ASSERT_EQ(workspace->scene.parameters.size(), 2u);
    EXPECT_EQ(workspace->scene.parameters[0].key.name.characters(), "a");
    EXPECT_EQ(workspace->scene.parameters[1].key.name.characters(), "d");
    for (const char* name : {"b", "c"}) {
        EXPECT_FALSE(workspace->hasSceneParameter(HashedString(std::string_view(name)).hash())) << name;
    }
    EXPECT_TRUE(workspace->sceneParametersChanged);
}

TEST_F(ParameterTreeTest, CollapseWinsOverExpand) {
    object().constants.push_back(floatEntry("gValue"));
    EXPECT_NE(shownText([&] { drawObjectTab(); }).find(" max"), std::string::npos);
    imgui.frame([&] { drawObjectTab(ParameterRowFlags::CollapseAll | ParameterRowFlags::ExpandAll); });
    EXPECT_EQ(shownText([&] { drawObjectTab(); }).find(" max"), std::string::npos);
    imgui.frame([&] { drawObjectTab(ParameterRowFlags::ExpandAll); });
    EXPECT_NE(shownText([&] { drawObjectTab(); }).find(" max"), std::string::npos);
}

TEST_F(ParameterTreeTest, AddAsSceneParameterCopiesEveryElement) {
    ConstantEntry array;
    array.value = ShaderConstant(ShaderConstantType::Float4, 5);
    float* values = static_cast<float*>(array.value.data());
    for (int i = 0; i < 20; ++i) {
        values[i] = float(i);
    }
    array.min = 1.0f;
    array.max = 2.0f;
    array.key = Shader::ConstantKey(HashedString(std::string_view("gPalette")), 0);
    object().constants.push_back(std::move(array));
    auto frame = [&] { drawObjectTab(); };
    auto clickAdd = [&] {
        imgui.clickItem(idOf({"gPalette", "\xef\x83\x89"}), frame);
        imgui.frame(frame); // placed on the screen once its size is known
        imgui.frame(frame);
        ImGuiContext& g = *ImGui::GetCurrentContext();
        ASSERT_FALSE(g.OpenPopupStack.empty());
        ImGuiWindow* popup = g.OpenPopupStack.back().Window;
        imgui.click(ImVec2(popup->Pos.x + 40.0f, popup->Pos.y + popup->WindowPadding.y + 6.0f), frame);
    };
    clickAdd();
    ASSERT_EQ(workspace->scene.parameters.size(), 1u);
    const ConstantEntry& added = workspace->scene.parameters[0];
    EXPECT_EQ(added.key.name.characters(), "gPalette");
    EXPECT_EQ(added.value.type(), ShaderConstantType::Float4);
    EXPECT_EQ(added.value.count(), 5u);
    EXPECT_NE(added.value.data(), object().constants[0].value.data());
    EXPECT_EQ(std::memcmp(added.value.data(), object().constants[0].value.data(), 80), 0);
    EXPECT_EQ(std::get<float>(added.min), 0.0f) << "the type's default range, not the row's";
    EXPECT_EQ(std::get<float>(added.max), 0.0f);

    // Now overridden: the item is disabled.
    workspace->scene.parameters.clear();
    workspace->parameterNames.clear();
    workspace->addSceneParameter(HashedString(std::string_view("gPalette")), ShaderConstantType::Float);
    clickAdd();
    ASSERT_EQ(workspace->scene.parameters.size(), 1u);
    EXPECT_EQ(workspace->scene.parameters[0].value.type(), ShaderConstantType::Float);
}

TEST_F(ParameterTreeTest, DraggedHeaderReportsItsNameOverAnotherSceneHeaderEveryFrame) {
    addSceneParameter("first");
    addSceneParameter("second");
    auto frame = [&] { drawSceneTab(); };
    const ImVec2 from = imgui.rectOf(idOf({"first (float)"}), frame).GetCenter();
    const ImVec2 to = imgui.rectOf(idOf({"second (float)"}), frame).GetCenter();
    imgui.mouse(from);
    imgui.frame(frame);
    imgui.mouse(from, true);
    imgui.frame(frame);
    for (int i = 1; i <= 4; ++i) {
        imgui.mouse(ImVec2(from.x, from.y + (to.y - from.y) * float(i) / 4.0f), true);
        imgui.frame(frame);
    }
    for (int held = 0; held < 3; ++held) {
        imgui.frame(frame);
        EXPECT_EQ(draggedName, "first") << held;
        EXPECT_EQ(dragTarget.characters(), "second") << held;
        const ImGuiPayload& payload = ImGui::GetCurrentContext()->DragDropPayload;
        EXPECT_EQ(payload.DataSize, 5);
        EXPECT_TRUE(payload.IsDataType("SCENE_VARIABLE"));
    }
    imgui.mouse(to);
    imgui.frame(frame);
    EXPECT_EQ(workspace->scene.parameters[0].key.name.characters(), "first") << "the tree itself reorders nothing";
}

// A scene parameter without a name (a file's) is no drag source: pressing and
// moving over its header starts no drag and reports no name.
TEST_F(ParameterTreeTest, HeaderWithoutANameIsNotDragged) {
    addSceneParameter("");
    addSceneParameter("second");
    auto frame = [&] { drawSceneTab(); };
    const ImVec2 from = imgui.rectOf(idOf({" (float)"}), frame).GetCenter();
    const ImVec2 to = imgui.rectOf(idOf({"second (float)"}), frame).GetCenter();
    ASSERT_GT(from.x, 0.0f);
    imgui.mouse(from);
    imgui.frame(frame);
    imgui.mouse(from, true);
    imgui.frame(frame);
    for (int i = 1; i <= 4; ++i) {
        imgui.mouse(ImVec2(from.x, from.y + (to.y - from.y) * float(i) / 4.0f), true);
        imgui.frame(frame);
        EXPECT_TRUE(draggedName.empty()) << i;
        EXPECT_FALSE(ImGui::GetCurrentContext()->DragDropActive) << i;
    }
    imgui.mouse(to);
    imgui.frame(frame);
    EXPECT_EQ(workspace->scene.parameters[1].key.name.characters(), "second");
}

} // namespace
