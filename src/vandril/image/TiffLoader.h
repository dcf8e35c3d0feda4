#pragma once
// The reader of TIFF files (first image), over libtiff's stream interface.
// Uncompressed chunky RGB-style images of 8- or 16-bit integer or float
// samples, and gray or RGB images of 32-bit float samples (compressed or not),
// keep their own channel layout; every other image goes through
// libtiff's RGBA interface into 8-bit RGBA. Tiled images are read tile by tile.

#include "vandril/image/ImageLoader.h"

class TiffLoader final : public ImageLoader {
public:
    ImageFileType type() const override { return ImageFileType::Tiff; }
    // Accepts "II" + 42 little-endian and "MM" + 42 big-endian.
    bool canLoad(std::istream& stream) override;
    // Ignores the flags. May run on several threads at once. The first load
    // installs the process-wide libtiff error handler, which logs every
    // library message at error level.
    void load(std::istream& stream, uint32_t flags) override;
};
