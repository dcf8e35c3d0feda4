#pragma once
// The path field: a read-only box showing a path shortened to its width, with
// browse and view buttons (as the shared PathFieldConfig says) and a label.
// Drawn while a UI draws (main thread, inside the ImGui frame).

#include "vandril/app/PathFieldConfig.h"

#include <string>
#include <string_view>

namespace ImGui {

// Draws the field for `path` (`utf8Path` is the same path as UTF-8). `cache`
// is the caller's display text for this field, kept across frames;
// `userPointer` reaches the callbacks (the default browse callback expects the
// address of the caller's std::unique_ptr<FileDialog>). True when the browse
// callback replaced the path; the box itself never takes typing.
bool PathField(const char* label, std::wstring& path, std::string_view utf8Path, std::string& cache,
               void* userPointer, const PathFieldConfig& config);
// The same, converting the path to UTF-8 first.
bool PathField(const char* label, std::wstring& path, std::string& cache, void* userPointer,
               const PathFieldConfig& config);

// Shortens `path` (UTF-8) to fit `width` pixels of the current font as the
// longest "head...tail" form that keeps the last component with its separator
// ('/' or '\'); "..." and that tail when even they are too wide. `cache` is
// the caller's display text, kept across frames: it is left as it is while it
// fits and the field has grown by 5 pixels or less.
void FitPathToWidth(float width, std::string_view path, std::string& cache);

} // namespace ImGui
