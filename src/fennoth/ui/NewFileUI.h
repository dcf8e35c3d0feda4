#pragma once
// The "New File" dialog: describes a blank texture (dimension, size, channels,
// per-channel data type, mips, array size, sRGB) with a running estimate of
// its memory size, and hands it over as a NewFileParams on "Create".
//
// Threads: main thread only (constructed by the menu's action, drawn inside
// the ImGui frame).

#include "fennoth/document/NewFileParams.h"
#include "hostimg/TextureView.h"
#include "vandril/app/UI.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class Document;

class NewFileUI : public UI {
public:
    static constexpr const char* kTitle = "New File";
    static constexpr std::array<const char*, 7> kDimensions = {"1D",      "1D Array", "2D",           "2D Array",
                                                               "3D",      "Cubemap",  "Cubemap Array"};
    static constexpr std::array<const char*, 4> kComponents = {"R", "RG", "RGB", "RGBA"};
    static constexpr std::array<const char*, 12> kDataTypes = {
        "UNORM 8",  "SNORM 8", "UINT 8",   "INT 8",   "UNORM 16", "SNORM 16",
        "UINT 16",  "INT 16",  "FLOAT 16", "UINT 32", "INT 32",   "FLOAT 32"};
    static constexpr uint32_t kMaxExtent = 16384;
    static constexpr uint32_t kMaxExtent3D = 2048;
    static constexpr int32_t kMaxArraySize = 2048;
    // Create refuses a texture whose estimate reaches this many bytes.
    static constexpr uint64_t kMaxBytes = uint64_t(1) << 32;

    // Receives the description when "Create" is pressed.
    using CreateAction = std::function<void(const NewFileParams&)>;

    // The defaults: "2D", 32 x 32 x 32, "RGBA", "UNORM 8", sRGB, 1 mip.
    explicit NewFileUI(CreateAction onCreate = {});
    // Prefilled from the document's selected texture when it has texels.
    NewFileUI(const Document& current, CreateAction onCreate);

    void open() override;
    void draw() override;

    // Takes dimension, extent, counts, sRGB and (for plain formats) the
    // components and data type of `texture`; an empty view changes nothing.
    void prefill(const hostimg::TextureView& texture);
    // The dialog's fields as the application's request; a choice the graphics
    // device has no format for asks for four channels (formatNote).
    NewFileParams params() const;
    // The bytes of every surface of the texture Create asks for, as its
    // layout sizes them (each mip and depth as the kind halves it, surfaces
    // padded to their alignment); 64-bit, so estimates of 4 GiB and more stay
    // right. UINT64_MAX when no such texture can be laid out.
    uint64_t estimatedBytes() const;
    // When the graphics device has no format of the chosen components, data
    // type and sRGB, what the texture is made as instead (four channels, as
    // params() hands it over); empty when it has one.
    std::string formatNote() const;
    // "Size: ..." for a byte count.
    static std::string sizeText(uint64_t bytes);

    int32_t dimension = 2;
    uint32_t width = 32;
    uint32_t height = 32;
    uint32_t depth = 32;
    int32_t arraySize = 1;
    int32_t mips = 1;
    int32_t components = 3;
    int32_t dataType = 0;
    bool srgb = true;
    // Shown under the size while Create is refused; empty otherwise.
    std::string message;
    CreateAction createAction;

private:
    void drawSizeFields();
    void clampMips();
    bool isArray() const { return dimension == 1 || dimension == 3 || dimension == 6; }
    bool isCube() const { return dimension == 5 || dimension == 6; }
    // The height handed over: a cube's faces are square, so its height is the width.
    uint32_t faceHeight() const { return isCube() ? width : height; }
};
