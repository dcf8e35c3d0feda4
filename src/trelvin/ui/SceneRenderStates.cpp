// The scene window's raster, blend and depth-stencil editors: each edits a
// copy of the object's description and stores it only when it changed.

#include "trelvin/ui/SceneUI.h"

#include "trelvin/ui/FiniteInput.h"
#include "vandril/app/ImguiScoped.h"
#include "vandril/app/ImguiWidgets.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <span>

namespace {

// Labels are listed in the enum's value order, because enumCombo shows labels[value] and stores
// the chosen index cast to the enum; reordering entries would change which value each label
// writes.
constexpr std::array<const char*, 10> kBlendFactors{"Zero",          "One",           "Source Color",
                                                    "Source Alpha",  "Dest Color",    "Dest Alpha",
                                                    "1 - Source Color", "1 - Source Alpha", "1 - Dest Color",
                                                    "1 - Dest Alpha"};
// The factors an alpha channel may use, by value.
constexpr std::array<int, 6> kAlphaFactors{0, 1, 3, 5, 7, 9};
constexpr std::array<const char*, 5> kBlendOps{"Add", "Subtract", "Reverse Subtract", "Min", "Max"};
// Shared by the depth function and both stencil faces' functions, so all three list the same
// values in the same order.
constexpr std::array<const char*, 8> kCompareFunctions{"Less",  "Less or Equal", "Greater", "Greater or Equal",
                                                       "Equal", "Not Equal",     "Never",   "Always"};
constexpr std::array<const char*, 8> kStencilOps{"Keep",   "Zero",      "Replace", "Increment Sat",
                                                 "Decrement Sat", "Invert", "Increment", "Decrement"};
constexpr std::array<const char*, 2> kCullFaces{"Front", "Back"};
constexpr std::array<const char*, 2> kFrontFaces{"Clockwise", "Counter Clockwise"};

// Shown as help text for both Depth Bias and Slope Scaled Depth Bias.
constexpr const char* kDepthBiasHelp =
    "If the depth target is a unorm format:\n    Bias = DepthBias * r + SlopeScaledDepthBias * MaxDepthSlope\n    r = "
    "the minimum representable value > 0 in the depth-buffer format converted to float32\n\nIf the depth target is a "
    "float format:\n    Bias = DepthBias * 2^(exponent(max z in primitive) - r) + SlopeScaledDepthBias * "
    "MaxDepthSlope;\n    r = the number of mantissa bits in the floating point representation (excluding the hidden "
    "bit); for example, 23 for float32.\n";
constexpr const char* kClampHelp = "if(DepthBiasClamp > 0)\n    Bias = min(DepthBiasClamp, Bias)\nelse "
                                   "if(DepthBiasClamp < 0)\n    Bias = max(DepthBiasClamp, Bias)";

// A combo over the labels of an enumeration whose values are the label indices;
// `allowed` limits the values offered (all when empty). True when a different value was chosen.
template <typename Enum>
bool enumCombo(const char* label, Enum& value, std::span<const char* const> labels, std::span<const int> allowed = {}) {
    // The enum's underlying value is used directly as the label index.
    const auto current = size_t(value);
    bool changed = false;
    // A value outside the labels, e.g. 12 against 10 labels, shows an empty preview instead of
    // reading past the array; choosing any item then replaces it.
    if (ImGui::BeginCombo(label, current < labels.size() ? labels[current] : "")) {
        const auto item = [&](size_t index) {
            // Clicking the item that is already set reports no change, so the state isn't stored
            // again for a no-op pick.
            if (ImGui::Selectable(labels[index], index == current) && index != current) {
                value = Enum(index);
                changed = true;
            }
        };
        if (allowed.empty()) {
            for (size_t index = 0; index < labels.size(); ++index) {
                item(index);
            }
        } else {
            // Allowed indices are not checked against labels, so each must be below labels.size();
            // kAlphaFactors tops out at 9 against 10 blend factor labels.
            for (const int index : allowed) {
                item(size_t(index));
            }
        }
        ImGui::EndCombo();
    }
    return changed;
}

// Pushes the face id so the identical combo labels used for the front and back faces get distinct
// ImGui IDs; without it the two faces' combos would collide.
bool stencilFace(StencilFaceDesc& face, int id) {
    ImGui::ScopedID scope(id);
    bool changed = enumCombo("Fail Op", face.fail, kStencilOps);
    // Uses |= rather than || so every combo is still drawn in a frame where an earlier one
    // changed; short-circuiting would skip the rest.
    changed |= enumCombo("Depth Fail Op", face.depthFail, kStencilOps);
    changed |= enumCombo("Pass Op", face.pass, kStencilOps);
    changed |= enumCombo("Stencil Func", face.function, kCompareFunctions);
    return changed;
}

} // namespace

// Clamps before narrowing so out-of-range input saturates instead of wrapping: 300 becomes 255 and
// -1 becomes 0, not 44 and 255.
uint8_t SceneObjectsPanel::clampedMask(int value) {
    return uint8_t(std::clamp(value, 0, 255));
}

// Each section edits a local copy and passes applyState the stored description, the copy, its own
// changed flag and that section's dirty flag on the controller.
void SceneObjectsPanel::drawRenderStates(SceneObjectController& controller) {
    RenderStates& states = controller.sceneObject.renderStates;

    ImGui::TextUnformatted("Raster State");
    // The widgets write only into this copy, so states.raster still holds the stored values when
    // finiteEdit and applyState read it.
    RasterStateDesc raster = states.raster;
    bool changed = ImGui::Checkbox("Wireframe", &raster.wireframe);
    changed |= ImGui::Checkbox("Cull", &raster.cullEnabled);
    changed |= enumCombo("Cull Face", raster.cullFace, kCullFaces);
    sceneHelpIcon("Front: Do not draw triangles that are front-facing.\nBack: Do not draw triangles that are back-facing.",
             "cullface");
    changed |= enumCombo("Front Face", raster.frontFace, kFrontFaces);
    sceneHelpIcon("Clockwise: Triangles will be considered front - facing if its vertices are in clockwise order on the "
             "screen (render target) and considered back-facing if they are counter-clockwise.\n\nCounter Clockwise: "
             "Opposite of clockwise front facing",
             "frontface");
    changed |= ImGui::InputInt("Depth Bias", &raster.depthBias, 1, 10);
    sceneHelpIcon(kDepthBiasHelp, "depthbias");
    // Equal min and max of 0.0f leave the drag unbounded in ImGui, so negative clamps stay
    // possible, matching the negative branch in kClampHelp.
    changed |= ImGui::DragFloat("Depth Bias Clamp", &raster.depthBiasClamp, 0.01f, 0.0f, 0.0f, "%.3f");
    raster.depthBiasClamp = finiteEdit(raster.depthBiasClamp, states.raster.depthBiasClamp);
    sceneHelpIcon(kClampHelp, "depthbiasclamp");
    changed |= ImGui::DragFloat("Slope Scaled Depth Bias", &raster.slopeScaledDepthBias, 0.01f, 0.0f, 0.0f, "%.3f");
    raster.slopeScaledDepthBias = finiteEdit(raster.slopeScaledDepthBias, states.raster.slopeScaledDepthBias);
    sceneHelpIcon(kDepthBiasHelp, "slopescaleddepthbias");
    changed |= ImGui::Checkbox("Depth Clip", &raster.depthClipEnabled);
    sceneHelpIcon("When depth clip is set to true, the hardware also clips the z value. 0 <= z <= w", "depthclip");
    applyState(controller, states.raster, raster, changed, controller.rasterDirty);
    ImGui::Separator();

    ImGui::TextUnformatted("Blend State");
    BlendStateDesc blend = states.blend;
    // Only the first render target's blend description is shown and edited.
    BlendTargetDesc& target = blend.targets[0];
    // Assigned rather than or-ed, so a raster edit doesn't count as a blend change.
    changed = ImGui::Checkbox("Blend", &target.blendEnabled);
    changed |= enumCombo("Source Color", target.srcFactorColor, kBlendFactors);
    changed |= enumCombo("Dest Color", target.dstFactorColor, kBlendFactors);
    changed |= enumCombo("Color Op", target.colorOp, kBlendOps);
    ImGui::Spacing();
    // The alpha combos offer only the factors in kAlphaFactors, leaving out the colour-based ones.
    changed |= enumCombo("Source Alpha", target.srcFactorAlpha, kBlendFactors, kAlphaFactors);
    changed |= enumCombo("Dest Alpha", target.dstFactorAlpha, kBlendFactors, kAlphaFactors);
    changed |= enumCombo("Alpha Op", target.alphaOp, kBlendOps);
    applyState(controller, states.blend, blend, changed, controller.blendDirty);
    ImGui::Separator();

    ImGui::TextUnformatted("Depth Stencil State");
    DepthStencilStateDesc depth = states.depthStencil;
    changed = ImGui::Checkbox("Depth Test", &depth.depthEnabled);
    changed |= ImGui::Checkbox("Depth Write", &depth.depthWriteEnabled);
    changed |= enumCombo("Depth Func", depth.depthFunc, kCompareFunctions);
    ImGui::Spacing();
    changed |= ImGui::Checkbox("Stencil", &depth.stencilEnabled);
    // InputInt needs an int, so the 8-bit mask is widened here and narrowed through clampedMask on
    // edit.
    int readMask = depth.stencilReadMask;
    if (ImGui::InputInt("Stencil Read Mask", &readMask, 1, 1)) {
        depth.stencilReadMask = clampedMask(readMask);
        changed = true;
    }
    int writeMask = depth.stencilWriteMask;
    if (ImGui::InputInt("Stencil Write Mask", &writeMask, 1, 1)) {
        depth.stencilWriteMask = clampedMask(writeMask);
        changed = true;
    }
    ImGui::TextUnformatted("Stencil Front Face");
    // The ids 0 and 1 keep the front-face and back-face widgets apart.
    changed |= stencilFace(depth.stencilFrontFace, 0);
    ImGui::TextUnformatted("Stencil Back Face");
    changed |= stencilFace(depth.stencilBackFace, 1);
    applyState(controller, states.depthStencil, depth, changed, controller.depthStencilDirty);
}
