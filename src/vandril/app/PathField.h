#pragma once
// The path field: a read-only box showing a path shortened to its width, with
// browse and view buttons and a label. Drawn while a UI draws (main thread,
// inside the ImGui frame).

#include <string>
#include <string_view>

namespace ImGui {

// Shortens `path` (UTF-8) to fit `width` pixels of the current font as the
// longest "head...tail" form that keeps the last component with its separator
// ('/' or '\'); "..." and that tail when even they are too wide. `cache` is
// the caller's display text, kept across frames: it is left as it is while it
// fits and the field has grown by 5 pixels or less.
void FitPathToWidth(float width, std::string_view path, std::string& cache);

} // namespace ImGui
