#pragma once
// The Parameters window, in which the user edits the shader constants of the
// selected scene object and the workspace's scene parameters: its frame
// (placement, tabs, settings popup with the "ui" settings, filter, collapse and
// expand buttons, the popup adding a scene parameter, reordering by drag), the
// fields the parameter tree reads, and the per-type value editors and matrix
// editors, which are members because they share the window's label buffer and
// matrix layout. One per workspace, registered when the workspace is shown.
// Main thread only, inside the ImGui frame.

#include "trelvin/parameters/ConstantEditorTraits.h"
#include "trelvin/parameters/ParameterEditResult.h"
#include "vandril/app/UI.h"
#include "vandril/render/HashedString.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class SceneObjectController;
class Workspace;

// How matrix editors lay out a matrix: one line per row or per stored column.
enum class MatrixLayout : int32_t { RowMajor = 0, ColumnMajor = 1 };

class ShaderGlobalsUI final : public UI {
public:
    static constexpr float kWidth = 200.0f;
    static constexpr size_t kNameCapacity = 255;

    // Reads "ui"/"parametersMatrixLayout" and "ui"/"parametersShowOverridden"
    // from the application's settings (defaults without an application).
    explicit ShaderGlobalsUI(Workspace& shown);

    void open() override {}
    void draw() override;

    // The decisions of the frame, without a frame.
    // "columnMajor" in any letter case selects column major; anything else row major.
    static int32_t matrixLayoutFromSetting(std::string_view text);
    // Stores the layout chosen in the settings popup.
    void setMatrixLayout(int32_t layout);
    void setShowOverridden(bool show);
    // "Add": a scene parameter of the typed name and chosen type; true when
    // added (the name is then emptied). An empty name or an existing one
    // changes nothing.
    bool addTypedSceneParameter();
    // Exchanges the scene parameters named `dragged` and `target`; nothing
    // when either is missing.
    static void swapSceneParameters(Workspace& workspace, std::string_view dragged, const HashedString& target);

    // The editor of type code Type: a collapsing header "name (type)" that is
    // drag source and drop target of the name, the overridden sign, the
    // parameter menu (Object tab) or the delete button (Scene tab), then, while
    // open, the edit range and one widget per element. `name` is NUL-terminated
    // in memory; `values` holds at least one element; the bounds may be null
    // for the bool types, whose editors never read them.
    template <ShaderConstantType Type>
    ParameterEditResult drawConstantEditor(std::string_view name, ConstantValues<Type> values,
                                           typename ConstantEditorTraits<Type>::Bound* min,
                                           typename ConstantEditorTraits<Type>::Bound* max, uint32_t flags);

    // One matrix element of R rows and C columns stored column after column,
    // drawn as R lines of C fields (row major) or C lines of R fields (column
    // major) after matrixLayout; any other layout draws nothing. Sets valueChanged.
    template <typename T, int R, int C>
    ParameterEditResult drawMatrixEditor(std::string_view name, T* values, const T& min, const T& max);

    // Not owned; outlives the window.
    Workspace* workspace = nullptr;
    // The name and type of the scene parameter being added.
    std::array<char, kNameCapacity> nameBuffer{};
    ShaderConstantType parameterType = ShaderConstantType(12);
    float filterTooltipTimer = 0.0f;
    // A MatrixLayout value.
    int32_t matrixLayout = int32_t(MatrixLayout::RowMajor);
    // "Show Overridden Parameters".
    bool showOverridden = true;
    // The filter text of the tab being drawn.
    std::string searchText;
    // Labels are formatted here: each user appends to it, uses it and empties
    // it again, so no row allocates a label once the buffer has grown.
    std::string labelBuffer;

private:
    void drawTabs();
    void drawObjectTab(SceneObjectController& controller);
    void drawSceneTab();
    void drawAddSceneParameterPopup();
    // True when the user changed the filter; the caller stores `searchText` back.
    bool drawFilter(const std::string& stored);
    // The CollapseAll and ExpandAll bits of the buttons pressed this frame.
    uint32_t drawTreeButtons();
};
