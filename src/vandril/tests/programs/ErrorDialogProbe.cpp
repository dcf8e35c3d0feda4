// A program on the application framework that shows one error dialog, for the
// whole-program test through the real graphics plug-in. It reports on standard
// output as "probe: ..." lines: "ready" after its third frame, "closed" once
// the dialog has been dismissed. Quits on the first quit request. Exit code 1
// when start-up failed.
//
// Colours that the test looks for: the dialog's background is green
// (26, 204, 26), its "Ok" button red (204, 26, 26); the modal does not dim
// what lies behind it.

#include "vandril/app/Application.h"
#include "vandril/app/ErrorDialog.h"
#include "vandril/app/ImguiManager.h"
#include "vandril/core/EntryPoint.h"

#include "../support/KeepDriversLoaded.h"
#include "ProbeSupport.h"

#include <imgui.h>

#include <memory>
#include <string>

namespace {

class ProbeImplementation : public AppImplementation {
public:
    void init() override {
        ImGuiStyle& style = ImGui::GetStyle();
        style.Colors[ImGuiCol_PopupBg] = ImVec4(0.1f, 0.8f, 0.1f, 1.0f);
        for (ImGuiCol button : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive}) {
            style.Colors[button] = ImVec4(0.8f, 0.1f, 0.1f, 1.0f);
        }
        style.Colors[ImGuiCol_ModalWindowDimBg] = ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
        dialog_ = std::make_shared<ui::ErrorDialog>();
        dialog_->message = "Probe failure: 100% %d %s";
        application->imguiManager->addUI(std::shared_ptr<UI>(dialog_));
    }
    void update() override {
        if (++frames_ == 3) {
            say("ready");
        }
        if (dialog_ && dialog_->id == 0 && frames_ > 1) {
            say("closed");
            dialog_.reset();
        }
    }
    void shutdown() override {}
    void reinit() override {}
    bool canQuit() override { return true; }

private:
    std::shared_ptr<ui::ErrorDialog> dialog_;
    int frames_ = 0;
};

bool probeMain(int, char**) {
    return runProbeApplication("ErrorDialogProbe", std::make_unique<ProbeImplementation>());
}

} // namespace

int main(int argc, char** argv) {
    keepDriversLoaded();
    return runProgram(argc, argv, probeMain);
}
