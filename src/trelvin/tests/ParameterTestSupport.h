#pragma once
// Shared set-up of the parameter editor and tree tests: the headless ImGui
// harness at 1280 x 720 with the keyboard on, a new workspace and its
// Parameters window, and input helpers that find widgets by their ImGui id.

#include "WorkspaceFixture.h"
#include "support/ImguiHarness.h"
#include "trelvin/ui/ShaderGlobalsUI.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <variant>
#include <vector>

using IdPart = std::variant<const char*, int>;

class ParameterFixture : public ::testing::Test, public WorkspaceFixture {
protected:
    ParameterFixture() { imgui.enableKeyboard(); }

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
        ImGui::GetIO().MouseDoubleClickTime = 0.0f; // a press soon after another is no double-click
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

    // Double-clicks a drag field, which turns it into a text field, and types `text` over its contents.
    void typeIntoDrag(ImVec2 centre, const char* text, const std::function<void()>& frame) {
        ImGui::GetIO().MouseDoubleClickTime = 10.0f;
        imgui.click(centre, frame);
        imgui.mouse(centre, true);
        imgui.frame(frame);
        imgui.mouse(centre, false);
        imgui.frame(frame);
        ImGui::GetIO().KeyCtrl = true;
        imgui.pressKey(ImGuiKey_A, frame);
        ImGui::GetIO().KeyCtrl = false;
        imgui.type(text, frame);
    }
    // The window of the innermost open popup.
    static ImGuiWindow* openPopup() {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        return g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
    }

    ImguiHarness imgui{ImVec2(1280.0f, 720.0f)};
    std::unique_ptr<Workspace> workspace = Workspace::createNew(resources());
    ShaderGlobalsUI window{*workspace};
};

