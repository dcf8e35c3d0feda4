#pragma once
// The confirm and cancel buttons at the foot of the viewer's tool dialogs:
// equal in size (the wider label plus twice the horizontal frame padding, the
// taller label plus twice the vertical frame padding), on one line starting
// at the window width minus eight horizontal frame paddings minus both
// buttons. Drawn inside the dialog's ImGui window, main thread only.

namespace ui {

enum class DialogButton { None, Confirm, Cancel };

// Draws both buttons and tells which one was pressed in this frame.
DialogButton drawDialogButtons(const char* confirmLabel, const char* cancelLabel);

} // namespace ui
