#pragma once
// The Parameters window, in which the user edits the shader constants of the
// selected scene object and the workspace's scene parameters. The window's
// frame (tabs, settings popup, filter) is drawn elsewhere; here are the fields
// the parameter tree reads and the per-type value editors and matrix editors,
// which are members because they share the window's label buffer and matrix
// layout. Main thread only, inside the ImGui frame.

#include "trelvin/parameters/ConstantEditorTraits.h"
#include "trelvin/parameters/ParameterEditResult.h"

#include <cstdint>
#include <string>
#include <string_view>

class Workspace;

// How matrix editors lay out a matrix: one line per row or per stored column.
enum class MatrixLayout : int32_t { RowMajor = 0, ColumnMajor = 1 };

class ShaderGlobalsUI {
public:
    explicit ShaderGlobalsUI(Workspace& shown) : workspace(&shown) {}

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
    // A MatrixLayout value.
    int32_t matrixLayout = int32_t(MatrixLayout::RowMajor);
    // "Show Overridden Parameters".
    bool showOverridden = true;
    // The filter text of the tab being drawn.
    std::string searchText;
    // Labels are formatted here: each user appends to it, uses it and empties
    // it again, so no row allocates a label once the buffer has grown.
    std::string labelBuffer;
};
