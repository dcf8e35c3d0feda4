#pragma once
// TEST FIXTURE: frames of one tool dialog (a UI that opens its own modal) on
// the headless ImGui context. The harness's own click draws inside its
// window, where the popup would get another id, so these frames draw the
// dialog alone; once the dialog has closed it is no longer drawn, as the
// ImGui manager would do. Closed means: no modal open after a frame in which
// the dialog's phase (for a dialog that moves on to a second popup) stayed.

#include "fennoth/tests/UiProbe.h"
#include "vandril/app/UI.h"
#include "vandril/tests/support/ImguiHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace viewer_test {

class DialogFrames {
public:
    explicit DialogFrames(UI& shown, std::function<int()> phaseOf = {}) : dialog(shown), phase(std::move(phaseOf)) {}

    // Three frames: an auto-resizing popup takes two to settle its size.
    void frame() {
        for (int i = 0; i < 3; ++i) {
            one();
        }
    }
    // The text the popup called `title` drew in the last frame, without blanks.
    std::string text(const char* title) { return drawnText(title); }
    // Clicks the glyph `label` drawn in popup `title`; false when not drawn.
    bool click(const char* title, const char* label) {
        frame();
        const ImVec2 at = drawnGlyphs(title).at(label);
        if (at.x < 0.0f) {
            ADD_FAILURE() << label << " not drawn in: " << text(title);
            return false;
        }
        for (const bool down : {false, true, false}) {
            imgui.mouse(at, down);
            one();
        }
        return true;
    }
    bool closed() const { return closed_; }

    ImguiHarness imgui;

private:
    void one() {
        const int before = phase ? phase() : 0;
        imgui.bareFrame([&] {
            if (!closed_) {
                dialog.draw();
            }
        });
        const bool moved = phase && phase() != before;
        closed_ = closed_ || (ImGui::GetTopMostPopupModal() == nullptr && !moved);
    }

    UI& dialog;
    std::function<int()> phase;
    bool closed_ = false;
};

} // namespace viewer_test
