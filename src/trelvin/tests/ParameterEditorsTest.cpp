#include "ParameterTestSupport.h"
#include "trelvin/parameters/EditorWidgets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <limits>
#include <string>
#include <variant>
#include <vector>

namespace {

class ParameterEditorsTest : public ParameterFixture {};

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
                if (count == 3) {
                    // The last element's first widget, inside the element's own id scope.
                    std::vector<IdPart> path{"tint", 2};
                    if constexpr (Traits::isBool) {
                        path.push_back("x"); // checkboxes have no scope of their own
                    } else if constexpr (Traits::isMatrix) {
                        path.insert(path.end(), {0, "##tint", 0, ""});
                    } else if constexpr (Traits::components > 1) {
                        path.insert(path.end(), {0, "x"});
                    } else {
                        path.push_back("##drag");
                    }
                    auto frame = [&] { draw<Type>("tint", value, min, max); };
                    EXPECT_GT(imgui.rectOf(idOf(path), frame).GetWidth(), 0.0f);
                    path[1] = 3;
                    EXPECT_EQ(imgui.rectOf(idOf(path), frame).GetWidth(), 0.0f);
                }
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

    // A typed value far outside any range stays.
    ShaderConstant floating(ShaderConstantType::Float, 1);
    ConstantLimit fmin = 0.0f, fmax = 0.0f;
    auto floatFrame = [&] { draw<ShaderConstantType::Float>("scale", floating, fmin, fmax); };
    typeIntoDrag(imgui.rectOf(idOf({"scale", "##drag"}), floatFrame).GetCenter(), "1000000", floatFrame);
    float typed = 0.0f;
    std::memcpy(&typed, floating.data(), 4);
    EXPECT_EQ(typed, 1e6f);
}

// ImGui reads "1e39" typed into a float field as infinity (as it does forty
// digits typed into a bound's field, which takes no exponent); the fields
// keep the largest finite value of that sign instead. The same for doubles
// and matrix cells.
TEST_F(ParameterEditorsTest, TypedNumbersThatAreNotFiniteLeaveFiniteValues) {
    constexpr float largest = std::numeric_limits<float>::max();
    ShaderConstant single(ShaderConstantType::Float, 1);
    ConstantLimit min = 0.0f, max = 0.0f;
    auto singleFrame = [&] { draw<ShaderConstantType::Float>("scale", single, min, max); };
    const ImVec2 field = imgui.rectOf(idOf({"scale", "##drag"}), singleFrame).GetCenter();
    const auto singleValue = [&] {
        float value = 0.0f;
        std::memcpy(&value, single.data(), sizeof value);
        return value;
    };
    typeIntoDrag(field, "-1e39", singleFrame);
    EXPECT_EQ(singleValue(), -largest);
    imgui.clickItem(idOf({"scale", "max"}), singleFrame);
    imgui.type(("1" + std::string(39, '0')).c_str(), singleFrame);
    EXPECT_EQ(std::get<float>(max), largest);

    ShaderConstant precise(ShaderConstantType::Double, 1);
    ConstantLimit dmin = 0.0, dmax = 0.0;
    auto preciseFrame = [&] { draw<ShaderConstantType::Double>("gain", precise, dmin, dmax); };
    typeIntoDrag(imgui.rectOf(idOf({"gain", "##drag"}), preciseFrame).GetCenter(), "1e400", preciseFrame);
    double preciseValue = 0.0;
    std::memcpy(&preciseValue, precise.data(), sizeof preciseValue);
    EXPECT_EQ(preciseValue, std::numeric_limits<double>::max());

    ShaderConstant matrix(ShaderConstantType::Float2x2, 1);
    ConstantLimit mmin = 0.0f, mmax = 0.0f;
    auto matrixFrame = [&] { draw<ShaderConstantType::Float2x2>("m", matrix, mmin, mmax); };
    typeIntoDrag(imgui.rectOf(idOf({"m", 0, "##m", 0, ""}), matrixFrame).GetCenter(), "1e39", matrixFrame);
    float cell = 0.0f;
    std::memcpy(&cell, matrix.data(), sizeof cell);
    EXPECT_EQ(cell, largest);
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

TEST_F(ParameterEditorsTest, EachCheckboxWritesOnlyItsOwnByte) {
    ShaderConstant value(ShaderConstantType::Bool3, 2);
    const uint8_t before[6] = {2, 0, 1, 0, 0, 1};
    std::memcpy(value.data(), before, 6);
    ConstantLimit min = false, max = true;
    ParameterEditResult changed;
    auto frame = [&] { changed.fold(draw<ShaderConstantType::Bool3>("flags", value, min, max)); };
    std::string text;
    imgui.frame([&] { text = ImguiHarness::logged(frame); });
    EXPECT_EQ(text.find(" min "), std::string::npos); // no range editor
    imgui.clickItem(idOf({"flags", 1, "y"}), frame);
    const uint8_t after[6] = {2, 0, 1, 0, 1, 1};
    EXPECT_EQ(std::memcmp(value.data(), after, 6), 0);
    EXPECT_TRUE(changed.valueChanged);
    imgui.clickItem(idOf({"flags", "x"}), frame); // element 0 lives in the name's scope; 2 reads as checked
    EXPECT_EQ(static_cast<const uint8_t*>(value.data())[0], 0);
    imgui.clickItem(idOf({"flags", "x"}), frame);
    EXPECT_EQ(static_cast<const uint8_t*>(value.data())[0], 1);
}

TEST_F(ParameterEditorsTest, PaletteOnlyForThreeAndFourFloats) {
    const std::string palette = "\xef\x94\xbf";
    auto shows = [&]<ShaderConstantType Type>() {
        ShaderConstant value(Type, 1);
        const ConstantLimits limits = defaultConstantLimits(Type);
        ConstantLimit min = limits.min, max = limits.max;
        std::string text;
        imgui.frame([&] { text = ImguiHarness::logged([&] { draw<Type>("v", value, min, max); }); });
        return text.find(palette) != std::string::npos;
    };
    EXPECT_TRUE(shows.template operator()<ShaderConstantType::Float3>());
    EXPECT_TRUE(shows.template operator()<ShaderConstantType::Float4>());
    EXPECT_FALSE(shows.template operator()<ShaderConstantType::Float2>());
    EXPECT_FALSE(shows.template operator()<ShaderConstantType::Double3>());
}

TEST_F(ParameterEditorsTest, ColourPopupLeavesValuesAloneUntilThePickerIsUsed) {
    ShaderConstant value(ShaderConstantType::Float3, 2);
    const float before[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    std::memcpy(value.data(), before, sizeof(before));
    ConstantLimit min = 0.0f, max = 0.0f;
    bool changed = false;
    auto frame = [&] { changed |= draw<ShaderConstantType::Float3>("tint", value, min, max).valueChanged; };
    const ImGuiID button = idOf({"tint", 0, "\xef\x94\xbf"});
    imgui.clickItem(button, frame);
    ImGuiWindow* popup = openPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->PopupId, idOf({"tint", 0, "ColorEditor"}));
    imgui.click(ImVec2(1200.0f, 700.0f), frame); // outside: closes it
    EXPECT_EQ(openPopup(), nullptr);
    EXPECT_EQ(std::memcmp(value.data(), before, sizeof(before)), 0) << "no alpha written into the next element";
    EXPECT_FALSE(changed);

    imgui.clickItem(button, frame);
    popup = openPopup();
    ASSERT_NE(popup, nullptr);
    imgui.click(ImVec2(popup->Pos.x + 20.0f, popup->Pos.y + 20.0f), frame); // inside the saturation-value square
    const float* after = static_cast<const float*>(value.data());
    EXPECT_NE(std::memcmp(after, before, 3 * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(after + 3, before + 3, 3 * sizeof(float)), 0);
    EXPECT_TRUE(changed);
}

TEST_F(ParameterEditorsTest, FourFloatPickerEditsTheValuesInPlace) {
    ShaderConstant value(ShaderConstantType::Float4, 1);
    const float before[4] = {0.1f, 0.2f, 0.3f, 0.25f};
    std::memcpy(value.data(), before, sizeof(before));
    ConstantLimit min = 0.0f, max = 0.0f;
    auto frame = [&] { draw<ShaderConstantType::Float4>("tint", value, min, max); };
    imgui.clickItem(idOf({"tint", 0, "\xef\x94\xbf"}), frame);
    ImGuiWindow* popup = openPopup();
    ASSERT_NE(popup, nullptr);
    imgui.click(ImVec2(popup->Pos.x + 20.0f, popup->Pos.y + 20.0f), frame);
    const float* after = static_cast<const float*>(value.data());
    EXPECT_NE(std::memcmp(after, before, 3 * sizeof(float)), 0);
    EXPECT_EQ(after[3], 0.25f);
}

TEST_F(ParameterEditorsTest, MatrixGridPresentsColumnMajorStorageInEitherLayout) {
    float values[6] = {0, 1, 2, 3, 4, 5};
    const std::pair<int32_t, const char*> layouts[] = {
        {0, "\n{ 0.000000 } { 3.000000 }\n{ 1.000000 } { 4.000000 }\n{ 2.000000 } { 5.000000 }"},
        {1, "\n{ 0.000000 } { 1.000000 } { 2.000000 }\n{ 3.000000 } { 4.000000 } { 5.000000 }"},
        {2, ""}};
    for (const auto& [layout, expected] : layouts) {
        window.matrixLayout = layout;
        std::string text;
        imgui.frame([&] {
            text = ImguiHarness::logged([&] { window.drawMatrixEditor<float, 3, 2>("m", values, 0.0f, 0.0f); });
        });
        EXPECT_EQ(text, expected) << layout;
        EXPECT_TRUE(window.labelBuffer.empty());
    }
    // Row 0 field 1 in row major and line 1 field 0 in column major are both value 3.
    for (const auto& [layout, line, field] : {std::tuple{0, 0, 1}, std::tuple{1, 1, 0}}) {
        SCOPED_TRACE(layout);
        window.matrixLayout = layout;
        values[3] = 3.0f;
        auto frame = [&] { window.drawMatrixEditor<float, 3, 2>("m", values, 0.0f, 0.0f); };
        typeIntoDrag(imgui.rectOf(idOf({line, "##m", field, ""}), frame).GetCenter(), "9", frame);
        EXPECT_EQ(values[3], 9.0f);
        const float others[6] = {0, 1, 2, 9, 4, 5};
        EXPECT_EQ(std::memcmp(values, others, sizeof(others)), 0);
    }
}

TEST_F(ParameterEditorsTest, MatrixLimitsSetTheDragSpeedAndClamp) {
    window.matrixLayout = 0;
    float values[4] = {-1, 0, 0, 0};
    auto frame = [&] { window.drawMatrixEditor<float, 2, 2>("m", values, -1.0f, 1.0f); };
    const ImRect field = imgui.rectOf(idOf({0, "##m", 0, ""}), frame);
    dragRight(field.GetCenter(), 5.0f, 1, frame); // 5 px at 0.2 per pixel
    EXPECT_NEAR(values[0], 0.0f, 1e-6f);
    dragRight(field.GetCenter(), 50.0f, 2, frame);
    EXPECT_EQ(values[0], 1.0f);

    EXPECT_FLOAT_EQ(matrixDragSpeed(-1.0f, 1.0f), 0.2f);
    EXPECT_EQ(matrixDragSpeed(0.0f, 0.0f), 1.0f);
    EXPECT_EQ(matrixDragSpeed(3.0, 3.0), 1.0f);
    // Double limits beyond float's range: float's largest value, never an out-of-range conversion.
    EXPECT_EQ(matrixDragSpeed(-1e300, 1e300), std::numeric_limits<float>::max());
    EXPECT_EQ(matrixDragSpeed(0.0, 1e300), std::numeric_limits<float>::max());
    EXPECT_EQ(matrixDragSpeed(-3e38f, 3e38f), std::numeric_limits<float>::max());
}

} // namespace
