#pragma once
// The info window's panel of a DDS file: the legacy header with its pixel
// format and the DX10 header, field by field, flag fields expanded into the
// names of their set values. Holds copies of both headers, taken when the
// info window is built.

#include "fennoth/ui/BaseTextureInfoUI.h"
#include "vandril/image/DdsLoader.h"

#include <cstdint>
#include <span>
#include <string>

class DDSInfoUI : public BaseTextureInfoUI {
public:
    // One named value of a flag field.
    struct FlagName {
        uint32_t value;
        const char* name;
    };

    void draw() override;
    void drawPixelFormat();
    // A flag field: a plain hex row when 0, else an expandable hex row with
    // one hex sub-row per listed value that matches (a shared bit, or the
    // whole value when `equality`).
    void flagRow(const char* label, uint32_t flags, std::span<const FlagName> names, bool equality);

    // The FourCC row's text: from 200 on the four bytes as characters, lowest
    // first, up to the first zero byte; below, the Direct3D 9 format name.
    static std::string fourCCText(uint32_t fourCC);

    DdsLoader::Header header{};
    DdsLoader::Dx10Header dx10Header{};
};
