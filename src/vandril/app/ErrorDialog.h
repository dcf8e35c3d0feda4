#pragma once
// The modal dialog through which the programs show a failure: a popup "Error"
// with the message wrapped to fit and a centred "Ok" button. Whoever detects
// the failure makes one with std::make_shared, sets the message and adds it to
// the ImGui manager, which keeps it until "Ok" is pressed.
//
// Construction, setting the message and adding may happen on any thread;
// open and draw run on the main thread, which alone touches ImGui.

#include "vandril/app/UI.h"

#include <string>

namespace ui {

class ErrorDialog : public UI {
public:
    static constexpr float kMinOkButtonWidth = 75.0f;

    void open() override;
    void draw() override;
    // A quit ends the message as "Ok" does.
    void endForQuit() override { close(); }

    // The width of "Ok": the larger of 75 and the text's width in the current
    // font. Measured at the first draw, on the main thread; 0 until then.
    float okButtonWidth = 0.0f;
    // UTF-8, shown as it is (never read as a format).
    std::string message;
};

} // namespace ui
