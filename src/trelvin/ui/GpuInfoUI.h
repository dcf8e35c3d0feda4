#pragma once
// The "GPU Info" modal of the System menu: the adapter in use and the versions
// of the graphics API and shading language that the back end reports. Added
// to the ImGui manager as a shared object; it closes itself.

#include "vandril/app/UI.h"
#include "vandril/render/GraphicsApi.h"
#include "vandril/render/GraphicsContext.h"

#include <array>
#include <imgui.h>
#include <string>

class GpuInfoUI final : public UI {
public:
    static constexpr const char* kPopupId = "GPU Info";

    // Builds the six lines and, with the current ImGui font (inside a frame),
    // the size of the area that shows them; without one, at the first draw.
    GpuInfoUI(const GraphicsDeviceInfo& info, GraphicsApi api);

    void open() override;
    void draw() override;
    // A quit ends it as its close button does.
    void endForQuit() override { close(); }

    // Vendor, vendor id, device, device id, API version, shading-language
    // version; the last two empty for an API other than Direct3D 11 and OpenGL.
    std::array<std::string, 6> lines;
    // Widest line plus the window padding on both sides; six line heights
    // with item spacing plus the padding above and below.
    ImVec2 childSize{0.0f, 0.0f};

private:
    void computeChildSize();
    bool sized_ = false;
};
