#pragma once
// The info window's panel of an OpenEXR file: per part its attributes, typed,
// and its layers' channels, each channel a selectable line that shows the
// texture the reader built from its channel group. Holds copies of the
// reader's part records, taken when the info window is built (on the open
// task's worker: copying touches no ImGui state).

#include "fennoth/ui/BaseTextureInfoUI.h"
#include "vandril/image/ExrLoader.h"

#include <cstddef>
#include <span>
#include <string>
#include <vector>

class ExrInfoUI : public BaseTextureInfoUI {
public:
    // Copies every part (header, layer names, layers, attributes).
    void setParts(std::span<const OpenExrLoader::Part> readerParts);
    void draw() override;
    // One row per attribute, by the type of its value.
    void drawAttribute(const std::string& name, const ExrAttributeValue& value);
    // What a click on a channel of the group built into texture
    // `textureIndex` does: selects that texture, the last one when the index
    // lies beyond the document's textures, and nothing without textures.
    void selectTexture(size_t textureIndex);

    std::vector<OpenExrLoader::Part> parts;
    std::string partTitle; // scratch for a generated part title, empty between parts

private:
    void drawPart(size_t index, bool manyParts);
    void drawChannels(const OpenExrLoader::Part& part);
    bool isSelected(size_t textureIndex) const;

    // Main thread: the height each part's frame took in the last frame, so
    // that the frame fits its content (ImGui 1.86 sizes a child window to the
    // space left unless told a height).
    std::vector<float> frameHeights_;
};
