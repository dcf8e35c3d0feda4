#include "trelvin/parameters/ParameterTree.h"

#include "trelvin/parameters/ConstantEditorTraits.h"
#include "trelvin/ui/ShaderGlobalsUI.h"
#include "trelvin/workspace/Workspace.h"
#include "vandril/core/Text.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>
#include <utility>

namespace {

// `value` in the kind B: by value, never by reinterpreting bytes, saturating
// at B's limits (NaN becomes 0 for the integer kinds).
template <typename B, typename S>
B convertLimit(S value) {
    if constexpr (std::is_same_v<B, bool>) {
        return value != S(0);
    } else if constexpr (std::is_same_v<S, bool>) {
        return B(value ? 1 : 0);
    } else if constexpr (std::is_integral_v<B> && std::is_floating_point_v<S>) {
        if (std::isnan(value)) {
            return 0;
        }
        if (value <= S(std::numeric_limits<B>::min())) {
            return std::numeric_limits<B>::min();
        }
        if (value >= S(std::numeric_limits<B>::max())) {
            return std::numeric_limits<B>::max();
        }
        return B(value);
    } else if constexpr (std::is_integral_v<B>) {
        if (std::cmp_less(value, std::numeric_limits<B>::min())) {
            return std::numeric_limits<B>::min();
        }
        if (std::cmp_greater(value, std::numeric_limits<B>::max())) {
            return std::numeric_limits<B>::max();
        }
        return B(value);
    } else if constexpr (std::is_same_v<B, float> && std::is_same_v<S, double>) {
        constexpr double largest = std::numeric_limits<float>::max();
        return std::isnan(value) ? std::numeric_limits<float>::quiet_NaN() : float(std::clamp(value, -largest, largest));
    } else {
        return B(value);
    }
}

// The bound as its value type's family. Entries made by the workspace and the
// controllers always hold that kind; another kind (a hand-edited workspace
// file) is converted in place by value first.
template <typename B>
B* boundAs(ConstantLimit& limit) {
    if (B* bound = std::get_if<B>(&limit)) {
        return bound;
    }
    limit = std::visit([](auto value) { return convertLimit<B>(value); }, limit);
    return std::get_if<B>(&limit);
}

// Whether the search text rules the name out.
bool filteredOut(const ShaderGlobalsUI& window, std::string_view name) {
    return !window.searchText.empty() &&
           CaseInsensitiveStringView(name).find(CaseInsensitiveStringView(window.searchText)) ==
               CaseInsensitiveStringView::npos;
}

// Draws the editor of the entry's type; false, drawing nothing, for the empty
// type and codes above 37.
bool drawEditor(ConstantEntry& entry, ShaderGlobalsUI& window, uint32_t flags, ParameterEditResult& result) {
    const std::string_view name = entry.key.name.characters();
    return visitConstantType(entry.value.type(), [&]<ShaderConstantType Type>() {
        using Bound = typename ConstantEditorTraits<Type>::Bound;
        Bound* min = nullptr;
        Bound* max = nullptr;
        if constexpr (!ConstantEditorTraits<Type>::isBool) {
            min = boundAs<Bound>(entry.min);
            max = boundAs<Bound>(entry.max);
        }
        result = window.drawConstantEditor<Type>(name, constantValues<Type>(entry.value), min, max, flags);
    });
}

ParameterRowChanges changesOf(const ParameterEditResult& result) {
    return {result.valueChanged, result.minChanged, result.maxChanged, result.deleteRequested};
}

} // namespace

ParameterRowChanges drawObjectConstantRow(ConstantEntry& entry, const ParameterTreeContext& context) {
    if (size_t(entry.value.type()) >= kShaderConstantTypeCount) {
        return {};
    }
    ShaderGlobalsUI& window = *context.window;
    uint32_t flags = context.flags;
    if (window.workspace != nullptr && window.workspace->hasSceneParameter(entry.key.name.hash())) {
        flags |= ParameterRowFlags::Overridden;
        if (!window.showOverridden) {
            return {};
        }
    }
    if (filteredOut(window, entry.key.name.characters())) {
        return {};
    }
    ParameterEditResult result;
    if (!drawEditor(entry, window, flags, result)) {
        return {};
    }
    ParameterRowChanges changes = changesOf(result);
    changes.deleteRequested = false;
    return changes;
}

ParameterRowChanges drawSceneConstantRow(ConstantEntry& entry, const ParameterTreeContext& context) {
    if (size_t(entry.value.type()) >= kShaderConstantTypeCount) {
        return {};
    }
    ShaderGlobalsUI& window = *context.window;
    if (filteredOut(window, entry.key.name.characters())) {
        return {};
    }
    ParameterEditResult result;
    if (!drawEditor(entry, window, context.flags | ParameterRowFlags::SceneParameter, result)) {
        return {};
    }
    if (!result.draggedName.empty() && context.draggedName != nullptr && context.dragTarget != nullptr) {
        *context.draggedName = std::move(result.draggedName);
        *context.dragTarget = entry.key.name;
    }
    return changesOf(result);
}

bool drawObjectConstantList(SceneObjectController& controller, std::span<ConstantEntry> entries,
                            std::map<uint64_t, RememberedConstant>& remembered, const ParameterTreeContext& context) {
    bool anyValue = false;
    for (ConstantEntry& entry : entries) {
        const ParameterRowChanges changes = drawObjectConstantRow(entry, context);
        anyValue |= changes.valueChanged;
        if (!changes.valueChanged && !changes.minChanged && !changes.maxChanged) {
            continue;
        }
        RememberedConstant& copy = remembered[entry.key.name.hash()];
        copy.value = entry.value;
        copy.min = entry.min;
        copy.max = entry.max;
        copy.name = entry.key.name;
        if (controller.constructed) {
            controller.constantsChanged = true;
        }
    }
    return anyValue;
}

void drawObjectConstantBuffers(SceneObjectController& controller, const ParameterTreeContext& context) {
    SceneObject& object = controller.sceneObject;
    for (size_t i = 0; i < object.constantBuffers.size(); ++i) {
        ConstantBufferEntry& buffer = object.constantBuffers[i];
        const std::string_view name = buffer.key.name.characters();
        // Stages may each declare a buffer of one name with members of their
        // own: a repeated name gets a header and rows of its own.
        const bool repeated = std::any_of(object.constantBuffers.begin(), object.constantBuffers.begin() + std::ptrdiff_t(i),
                                          [&](const ConstantBufferEntry& other) {
                                              return other.key.name.hash() == buffer.key.name.hash();
                                          });
        if (repeated) {
            ImGui::PushID(int(i));
        }
        const bool open = ImGui::CollapsingHeader(name.data(), ImGuiTreeNodeFlags_DefaultOpen);
        if (!open) {
            if (repeated) {
                ImGui::PopID();
            }
            continue;
        }
        object.rememberedBufferConstants.try_emplace(buffer.key.name.hash());
        object.rememberedBufferNames.try_emplace(buffer.key.name.hash(), buffer.key.name);
        // A rebuilt program sets `dirty` on every buffer for its first upload;
        // only a member's value edit counts as an unsaved change. The
        // controller hands an edit on to the members of that name in the
        // other buffers of this name, so that both headers show one value.
        for (size_t m = 0; m < object.constantBuffers[i].members.size(); ++m) {
            const ParameterRowChanges changes = drawObjectConstantRow(object.constantBuffers[i].members[m], context);
            if (changes.valueChanged || changes.minChanged || changes.maxChanged) {
                controller.bufferMemberEdited(i, m, changes.valueChanged);
            }
        }
        if (repeated) {
            ImGui::PopID();
        }
    }
}

void drawSceneConstantList(Workspace& workspace, const ParameterTreeContext& context) {
    std::vector<ConstantEntry>& parameters = workspace.scene.parameters;
    bool anyChange = false;
    bool deleted = false;
    for (ConstantEntry& entry : parameters) {
        const ParameterRowChanges changes = drawSceneConstantRow(entry, context);
        anyChange |= changes.valueChanged || changes.minChanged || changes.maxChanged;
        if (changes.deleteRequested) {
            entry.value.reset();
            workspace.parameterNames.erase(entry.key.name.hash());
            deleted = true;
        }
    }
    if (deleted) {
        std::erase_if(parameters, [](const ConstantEntry& entry) { return entry.value.empty(); });
    }
    if (deleted || anyChange) {
        workspace.sceneParametersChanged = true;
    }
}
