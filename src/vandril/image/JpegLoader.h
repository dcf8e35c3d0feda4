#pragma once
// The reader of JPEG files, over TurboJPEG: the whole file is read into memory
// and decoded into one 2D texture of 8-bit UNORM channels, RGB or, with load
// flag bit 0, RGBA with opaque alpha.

#include "vandril/image/ImageLoader.h"

class JpegLoader final : public ImageLoader {
public:
    ImageFileType type() const override { return ImageFileType::Jpeg; }
    // Accepts the start-of-image code FF D8.
    bool canLoad(std::istream& stream) override;
    // Reads from offset 0 whatever canLoad consumed.
    void load(std::istream& stream, uint32_t flags) override;
};
