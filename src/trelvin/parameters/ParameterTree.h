#pragma once
// The parameter tree of the Parameters window's "Object" and "Scene" tabs:
// decides which constants get a row (search text, overridden test), draws each
// row with the value editor of its type and turns what the editors report into
// data changes: remembered copies, constant buffers flagged for upload, the
// unsaved-change flags, removed scene parameters and the names with which the
// Scene tab reorders scene parameters. Keeps no state between frames. Main
// thread only, inside the ImGui frame, in the tab's child area.

#include "trelvin/workspace/SceneBindings.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>

class SceneObjectController;
class ShaderGlobalsUI;
class Workspace;

// What a tab hands unchanged to every row of one list call.
struct ParameterTreeContext {
    ShaderGlobalsUI* window = nullptr;
    // ParameterRowFlags of the tab: ObjectTab or SceneTab, plus CollapseAll or
    // ExpandAll in the frame of a button press.
    uint32_t flags = 0;
    // Scene tab only (null on the Object tab), outputs: the name of the scene
    // parameter being dragged over a row, and that row's name.
    std::string* draggedName = nullptr;
    HashedString* dragTarget = nullptr;
};

// What one row hands back to its list; all false for a row that was not drawn.
struct ParameterRowChanges {
    bool valueChanged = false;
    bool minChanged = false;
    bool maxChanged = false;
    bool deleteRequested = false;
};

// One object constant: hidden when its value is empty, when it is overridden
// by a scene parameter and the window hides overridden rows, or when the
// search text is not in its name. Never requests a deletion.
ParameterRowChanges drawObjectConstantRow(ConstantEntry& entry, const ParameterTreeContext& context);
// One scene parameter: hidden when empty or filtered out; reports a drag held
// over it through the context's outputs.
ParameterRowChanges drawSceneConstantRow(ConstantEntry& entry, const ParameterTreeContext& context);

// The rows of `entries` in order; every edited entry (value or bound) is
// copied into `remembered` under its name hash and, once the controller is
// constructed, sets its constantsChanged. True when any value changed.
bool drawObjectConstantList(SceneObjectController& controller, std::span<ConstantEntry> entries,
                            std::map<uint64_t, RememberedConstant>& remembered, const ParameterTreeContext& context);
// One collapsing header per constant buffer of the controller's object with
// its member rows; every edit goes to the controller's bufferMemberEdited. A
// member's value edit flags the buffer (and the buffers of that name holding
// the member) for upload and, once constructed, sets constantBuffersChanged; a
// bound edit does neither.
void drawObjectConstantBuffers(SceneObjectController& controller, const ParameterTreeContext& context);
// The workspace's scene parameters; removes those whose delete button was
// pressed (keeping the others' order) and sets sceneParametersChanged on any
// edit or removal.
void drawSceneConstantList(Workspace& workspace, const ParameterTreeContext& context);
