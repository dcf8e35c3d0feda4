// A program on the application framework that shows one ImGui window of known
// colours at a fixed place, for the whole-program test through the real
// graphics plug-in. It reports on standard output as "probe: ..." lines:
// "ready" after its third frame, "clicked" when its button was clicked.
// Quits on the first quit request. Exit code 1 when start-up failed.
//
// The window "Probe" covers logical (100, 100) to (400, 300) in the window
// background colour (51, 153, 51); its button covers (150, 150) to (270, 210)
// in red (204, 26, 26), blue (26, 26, 204) once clicked.

#include "vandril/app/Application.h"
#include "vandril/app/ImguiManager.h"
#include "vandril/app/UI.h"
#include "vandril/core/EntryPoint.h"

#include "../support/KeepDriversLoaded.h"
#include "ProbeSupport.h"

#include <imgui.h>

#include <memory>
#include <string>

namespace {

class ProbeWindow : public UI {
public:
    void open() override {}
    void draw() override {
        const ImVec4 button = clicked_ ? ImVec4(0.1f, 0.1f, 0.8f, 1.0f) : ImVec4(0.8f, 0.1f, 0.1f, 1.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.2f, 0.6f, 0.2f, 1.0f));
        ImGui::PushStyleColor(ImGuiCol_Button, button);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, button);
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, button);
        ImGui::SetNextWindowPos(ImVec2(100, 100));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("Probe", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        // Text in the lower half, away from the sampled places, exercises the font texture.
        ImGui::SetCursorPos(ImVec2(20, 150));
        ImGui::TextUnformatted("Probe window");
        ImGui::SetCursorPos(ImVec2(50, 50));
        if (ImGui::Button("##switch", ImVec2(120, 60))) {
            clicked_ = true;
            say("clicked");
        }
        ImGui::End();
        ImGui::PopStyleColor(4);
        ImGui::PopStyleVar(3);
    }

private:
    bool clicked_ = false;
};

class ProbeImplementation : public AppImplementation {
public:
    void init() override { application->imguiManager->addUI(&window_); }
    void update() override {
        if (++frames_ == 3) {
            say("ready");
        }
    }
    void shutdown() override {}
    void reinit() override {}
    bool canQuit() override { return true; }

private:
    ProbeWindow window_;
    int frames_ = 0;
};

bool probeMain(int, char**) {
    return runProbeApplication("UiProbe", std::make_unique<ProbeImplementation>());
}

} // namespace

int main(int argc, char** argv) {
    keepDriversLoaded();
    return runProgram(argc, argv, probeMain);
}
