#pragma once
// The shared settings of the path field widgets: button texts, whether the
// view button shows, and the browse and view callbacks with the context a
// field hands them. One instance lives in the ImGui manager.

#include <any>
#include <optional>
#include <string>

namespace ImGui {

// What a path field passes to its callbacks.
struct PathFieldContext {
    // The field's path.
    std::wstring* path = nullptr;
    // Whatever the field's caller passed; the default browse callback expects
    // the address of the caller's std::unique_ptr<FileDialog>.
    void* userPointer = nullptr;
    // A copy of PathFieldConfig::userData.
    std::any userData;
};

struct PathFieldConfig {
    // Text of the browse button (an icon glyph); null until the fonts are loaded.
    const char* browseLabel = nullptr;
    // Text of the view button (an icon glyph).
    const char* viewLabel = nullptr;
    bool showView = true;
    // The chosen path, or nothing; null means no browse button.
    std::optional<std::wstring> (*browse)(const PathFieldContext& context) = nullptr;
    // Must be set whenever showView is true.
    void (*view)(const PathFieldContext& context) = nullptr;
    // Copied into every callback context.
    std::any userData;
};

} // namespace ImGui
