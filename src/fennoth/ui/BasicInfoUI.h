#pragma once
// The info window's "Basic Info" section (file, container, extent, counts,
// dimension, byte size) and its "Formats" section (the texture's pixel format
// as DXGI, OpenGL and Vulkan values; a closest equivalent is marked with a
// warning icon; a view that shows the texels decoded into another format
// names that format).

#include "fennoth/ui/BaseTextureInfoUI.h"
#include "pixtype/FormatInfo.h"

#include <cstdint>
#include <string>

class BasicInfoUI : public BaseTextureInfoUI {
public:
    void draw() override;

    // "{} bytes", "{:.2f} KB", "{:.2f} MB" or "{:.2f} GB".
    static std::string sizeText(uint64_t bytes);
    // The warning icon before a row naming a closest format, with its tooltip.
    static void closestFormatWarning();

    // Filled by the first draw.
    std::string documentPath;
    // The container's ImageFileType; 9 until set.
    int32_t containerType = 9;

private:
    void drawFormats(uint32_t format);
    // "Shown As" with the format the GPU texture holds, marked with a warning icon.
    static void shownFormatRow(pixtype::Format shown);
};
