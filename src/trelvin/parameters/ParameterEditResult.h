#pragma once
// What a parameter value editor or one of its widgets reports for a frame, and
// the flag word with which a parameter tree row tells its editor what to show.

#include <cstdint>
#include <string>

struct ParameterEditResult {
    // The parameter's header is open this frame.
    bool open = true;
    bool valueChanged = false;
    bool minChanged = false;
    bool maxChanged = false;
    // The row's delete button was pressed (scene rows).
    bool deleteRequested = false;
    // The name carried by a "SCENE_VARIABLE" drag payload held over or dropped
    // on the header this frame; empty when none.
    std::string draggedName;

    // ORs the five flags of a widget's result into this one; its name is ignored.
    void fold(const ParameterEditResult& widget) {
        open |= widget.open;
        valueChanged |= widget.valueChanged;
        minChanged |= widget.minChanged;
        maxChanged |= widget.maxChanged;
        deleteRequested |= widget.deleteRequested;
    }
};

// Bits of the uint32 flag word each row hands its editor.
namespace ParameterRowFlags {
enum : uint32_t {
    // The workspace has a scene parameter of this constant's name.
    Overridden = 1,
    // The row edits a scene parameter.
    SceneParameter = 2,
    // Close the header this frame (wins over ExpandAll).
    CollapseAll = 4,
    // Open the header this frame.
    ExpandAll = 8,
    ObjectTab = 16,
    SceneTab = 32,
};
} // namespace ParameterRowFlags
