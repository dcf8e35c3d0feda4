#include "WorkspaceFixture.h"
#include "support/ImguiHarness.h"
#include "trelvin/parameters/EditorWidgets.h"
#include "trelvin/ui/ShaderGlobalsUI.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <variant>
#include <vector>

namespace {

using IdPart = std::variant<const char*, int>;

class ParameterEditorsTest : public ::testing::Test, public WorkspaceFixture {
protected:
    ParameterEditorsTest() { imgui.enableKeyboard(); }

    template <ShaderConstantType Type>
    ParameterEditResult draw(std::string_view name, ShaderConstant& value, ConstantLimit& min, ConstantLimit& max,
                             uint32_t flags = 0) {
        using Bound = typename ConstantEditorTraits<Type>::Bound;
        return window.drawConstantEditor<Type>(name, constantValues<Type>(value), std::get_if<Bound>(&min),
                                               std::get_if<Bound>(&max), flags);
    }
    // The ImGui id of a widget in the harness window under the id path.
    ImGuiID idOf(std::vector<IdPart> path) {
        ImGuiID id = 0;
        imgui.frame([&] {
            for (size_t i = 0; i + 1 < path.size(); ++i) {
                std::visit([](auto part) { ImGui::PushID(part); }, path[i]);
            }
            id = std::visit([](auto part) { return ImGui::GetCurrentWindow()->GetID(part); }, path.back());
            for (size_t i = 0; i + 1 < path.size(); ++i) {
                ImGui::PopID();
            }
        });
        return id;
    }
    // Holds the left button on `from` and moves it right by `step` pixels `steps` times.
    void dragRight(ImVec2 from, float step, int steps, const std::function<void()>& frame) {
        imgui.mouse(from);
        imgui.frame(frame);
        imgui.mouse(from, true);
        imgui.frame(frame);
        for (int i = 1; i <= steps; ++i) {
            imgui.mouse(ImVec2(from.x + step * float(i), from.y), true);
            imgui.frame(frame);
        }
        imgui.mouse(ImVec2(from.x + step * float(steps), from.y));
        imgui.frame(frame);
    }

    ImguiHarness imgui{ImVec2(1280.0f, 720.0f)};
    std::unique_ptr<Workspace> workspace = Workspace::createNew(resources());
    ShaderGlobalsUI window{*workspace};
};

struct ComponentKind {
    ShaderConstantComponent component;
    const char* format;
    size_t bytes;
};
constexpr ComponentKind kKinds[] = {{ShaderConstantComponent::Bool, nullptr, 1},
                                    {ShaderConstantComponent::Int, "%d", 4},
                                    {ShaderConstantComponent::Uint, "%u", 4},
                                    {ShaderConstantComponent::Float, "%f", 4},
                                    {ShaderConstantComponent::Double, "%f", 8}};

TEST_F(ParameterEditorsTest, EveryTypeCodeShowsItsHeaderRangeAndElements) {
    for (unsigned code = 0; code < kShaderConstantTypeCount; ++code) {
        const ShaderConstantType type = ShaderConstantType(code);
        const ShaderConstantTypeInfo& info = *shaderConstantTypeInfo(type);
        SCOPED_TRACE(info.hlslName);
        visitConstantType(type, [&]<ShaderConstantType Type>() {
            using Traits = ConstantEditorTraits<Type>;
            const ComponentKind& kind = kKinds[size_t(info.component)];
            EXPECT_EQ(Traits::components, info.rows * info.columns);
            EXPECT_EQ(Traits::elementBytes, size_t(info.size));
            EXPECT_EQ(sizeof(typename Traits::Component), kind.bytes);
            if constexpr (!Traits::isBool) {
                EXPECT_STREQ(EditorComponent<typename Traits::Component>::format, kind.format);
            }
            if constexpr (Traits::isMatrix) {
                EXPECT_EQ(Traits::rows, info.rows);
                EXPECT_EQ(Traits::columns, info.columns);
            }
            for (uint32_t count : {1u, 3u}) {
                ShaderConstant value(type, count);
                const ConstantLimits limits = defaultConstantLimits(type);
                ConstantLimit min = limits.min, max = limits.max;
                std::string text;
                imgui.frame([&] { text = ImguiHarness::logged([&] { draw<Type>("tint", value, min, max); }); });
                EXPECT_EQ(text.rfind(std::string("### tint (") + info.hlslName + ") ###", 0), 0u) << text;
                EXPECT_EQ(text.find(" min "), Traits::isBool ? std::string::npos : text.find(" min ")) << text;
                if (!Traits::isBool) {
                    EXPECT_NE(text.find(" min "), std::string::npos) << text;
                    EXPECT_NE(text.find(" max"), std::string::npos) << text;
                }
                const std::string separator = "--------------------------------";
                if (count == 1) {
                    EXPECT_EQ(text.find(separator), std::string::npos) << text;
                    EXPECT_NE(text.back(), '0') << text;
                } else {
                    const size_t first = text.find("0\n" + separator + "\n");
                    const size_t second = text.find("1\n" + separator + "\n");
                    ASSERT_NE(first, std::string::npos) << text;
                    ASSERT_NE(second, std::string::npos) << text;
                    EXPECT_LT(first, second);
                    EXPECT_EQ(text.back(), '2') << text;
                }
                EXPECT_TRUE(window.labelBuffer.empty());
            }
        });
    }
}

TEST_F(ParameterEditorsTest, RangeFieldsReportOnlyTheirOwnBound) {
    ShaderConstant value(ShaderConstantType::Float, 1);
    ConstantLimit min = 0.0f, max = 0.0f;
    ParameterEditResult last;
    std::vector<ParameterEditResult> results;
    auto frame = [&] { results.push_back(draw<ShaderConstantType::Float>("tint", value, min, max)); };
    for (const char* field : {"min", "max"}) {
        SCOPED_TRACE(field);
        results.clear();
        imgui.clickItem(idOf({"tint", field}), frame);
        imgui.type("7", frame);
        bool minChanged = false, maxChanged = false, valueChanged = false;
        for (const ParameterEditResult& result : results) {
            minChanged |= result.minChanged;
            maxChanged |= result.maxChanged;
            valueChanged |= result.valueChanged;
        }
        EXPECT_EQ(minChanged, std::string_view(field) == "min");
        EXPECT_EQ(maxChanged, std::string_view(field) == "max");
        EXPECT_FALSE(valueChanged);
    }
    EXPECT_EQ(std::get<float>(min), 7.0f);
    EXPECT_EQ(std::get<float>(max), 7.0f);
}

TEST_F(ParameterEditorsTest, ZeroBoundsDragFreelyOnePerPixel) {
    ShaderConstant value(ShaderConstantType::Int, 1);
    ConstantLimit min = int32_t(0), max = int32_t(0);
    bool changed = false;
    auto frame = [&] { changed |= draw<ShaderConstantType::Int>("count", value, min, max).valueChanged; };
    const ImRect field = imgui.rectOf(idOf({"count", "##drag"}), frame);
    ASSERT_GT(field.GetWidth(), 0.0f);
    dragRight(field.GetCenter(), 5.0f, 4, frame);
    int32_t result = 0;
    std::memcpy(&result, value.data(), 4);
    EXPECT_EQ(result, 20);
    EXPECT_TRUE(changed);

    // A typed value far outside any range stays (double-click turns the drag into a text field).
    ShaderConstant floating(ShaderConstantType::Float, 1);
    ConstantLimit fmin = 0.0f, fmax = 0.0f;
    auto floatFrame = [&] { draw<ShaderConstantType::Float>("scale", floating, fmin, fmax); };
    const ImVec2 centre = imgui.rectOf(idOf({"scale", "##drag"}), floatFrame).GetCenter();
    imgui.click(centre, floatFrame);
    imgui.mouse(centre, true);
    ImGui::GetIO().MouseDoubleClickTime = 10.0f;
    imgui.frame(floatFrame);
    imgui.mouse(centre, false);
    imgui.frame(floatFrame);
    ImGui::GetIO().KeyCtrl = true;
    imgui.pressKey(ImGuiKey_A, floatFrame);
    ImGui::GetIO().KeyCtrl = false;
    imgui.type("1000000", floatFrame);
    float typed = 0.0f;
    std::memcpy(&typed, floating.data(), 4);
    EXPECT_EQ(typed, 1e6f);
}

TEST_F(ParameterEditorsTest, BoundedIntSliderClampsWhileItsFieldKeepsATypedValue) {
    for (const auto& [name, bound] : {std::pair{"(0,10)", int32_t(10)}, std::pair{"(5,5)", int32_t(5)}}) {
        SCOPED_TRACE(name);
        ShaderConstant value(ShaderConstantType::Int, 1);
        ConstantLimit min = int32_t(bound == 5 ? 5 : 0), max = bound;
        auto frame = [&] { draw<ShaderConstantType::Int>("count", value, min, max); };
        const ImRect slider = imgui.rectOf(idOf({"count", "##slider", "##slider"}), frame);
        ASSERT_GT(slider.GetWidth(), 0.0f) << "a slider, not a drag field";
        const ImRect field = imgui.rectOf(idOf({"count", "##slider", "##input", "##slider"}), frame);
        ASSERT_GT(field.Min.x, slider.Max.x);
        if (bound != 10) {
            continue;
        }
        dragRight(slider.GetCenter(), 200.0f, 3, frame);
        int32_t result = 0;
        std::memcpy(&result, value.data(), 4);
        EXPECT_EQ(result, 10);
        // The input field follows the slider on its line; it takes a value beyond the bounds.
        imgui.click(field.GetCenter(), frame);
        imgui.type("40", frame);
        std::memcpy(&result, value.data(), 4);
        EXPECT_EQ(result, 40);
    }
}

} // namespace
