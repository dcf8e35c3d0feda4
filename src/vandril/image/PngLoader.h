#pragma once
// The reader of PNG files, over libpng: one 2D texture of three or four
// channels, sRGB for 8-bit images and UNORM for 16-bit ones (samples
// little-endian). Gray is widened to RGB, palettes are expanded, and every
// transparency chunk becomes an alpha channel.

#include "vandril/image/ImageLoader.h"

class PngLoader final : public ImageLoader {
public:
    ImageFileType type() const override { return ImageFileType::Png; }
    // A stream that is already failed is reported as FailedToOpenFile.
    bool canLoad(std::istream& stream) override;
    // Flag bit 0 adds an opaque alpha channel to images without one.
    void load(std::istream& stream, uint32_t flags) override;
};
