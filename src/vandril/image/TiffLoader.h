#pragma once
// The reader of TIFF and BigTIFF files (first image), over libtiff's client
// interface with a cap on what the library allocates. Uncompressed chunky
// RGB-style images of 8- or 16-bit integer or float samples, gray or RGB
// images of float samples, and gray or RGB images of signed 8- or 16-bit
// samples (compressed or not) keep their own channel layout; 16-bit gray
// with alpha (one plane or separate ones, compressed or not) is shown as
// 16-bit RGBA, its gray in red, green and blue; every other
// image goes through libtiff's RGBA interface into 8-bit RGBA. Every image is
// turned upright as its Orientation tag says (5 to 8 swap width and height).

#include "vandril/image/ImageLoader.h"

#include <string>

class TiffLoader final : public ImageLoader {
public:
    ImageFileType type() const override { return ImageFileType::Tiff; }
    // Accepts "II" + 42 or 43 little-endian and "MM" + 42 or 43 big-endian.
    bool canLoad(std::istream& stream) override;
    // Ignores the flags. May run on several threads at once. The first load
    // installs the process-wide libtiff error handler, which logs every
    // library message at error level. Strips and tiles that cannot give the
    // image (outside the file, fewer bytes than their compression needs,
    // alone or together over the file's distinct bytes, NeXT data short of
    // its rows, WebP data short of its declared bytes, old-style JPEG data
    // larger than the file) are refused before the texture exists; so is the
    // coded data of an image of more than 64 MiB of texels in a compression
    // with no least size a row (CCITT, JBIG, old-style JPEG, WebP, LERC),
    // which is decoded once to its last row first. Data that ends while the
    // image is read leaves a partial read (NotEnoughData) of the rows read
    // until then.
    void load(std::istream& stream, uint32_t flags) override;

private:
    // `text` after the file's name, for refusals the user reads.
    std::string named(std::string text) const;
};
