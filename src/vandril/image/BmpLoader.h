#pragma once
// The reader of Windows bitmap files: every header size from the 12-byte core
// header to the 124-byte version 5 header; 1-, 2-, 4-, 8-, 16-, 24- and 32-bit
// pixels, palettes, channel masks, RLE4 and RLE8. Output is 8-bit RGB or RGBA
// (sRGB when a version 4/5 header declares it), or 16-bit pixels kept packed.
// Load flag bit 0 (four channels) gives 8-bit RGBA for every kind of bitmap;
// without it, palette, 24-bit and masked 16-bit images without alpha give
// 8-bit RGB, 5-6-5 and 5-5-5 pixels stay packed, 32-bit images give RGBA.
// The pixels a run-length bitmap skips (moves, ends of line, an early end of
// bitmap) are opaque black either way.

#include "vandril/image/ImageLoader.h"

#include <array>
#include <cstdint>
#include <vector>

class BmpLoader final : public ImageLoader {
public:
    struct FileHeader {
        uint16_t bfType = 0;
        uint32_t bfSize = 0;
        uint16_t bfReserved1 = 0;
        uint16_t bfReserved2 = 0;
        uint32_t bfOffBits = 0; // 0: the pixels follow the palette
    };

    // The version 5 layout; shorter headers fill its leading part.
    struct InfoHeader {
        uint32_t biSize;
        int32_t biWidth;
        int32_t biHeight; // above 0: rows stored bottom-up
        uint16_t biPlanes;
        uint16_t biBitCount;
        uint32_t biCompression;
        uint32_t biSizeImage;
        int32_t biXPelsPerMeter;
        int32_t biYPelsPerMeter;
        uint32_t biClrUsed;
        uint32_t biClrImportant;
        uint32_t redMask, greenMask, blueMask, alphaMask;
        uint32_t csType;
        uint8_t endpoints[36];
        uint32_t gammaRed, gammaGreen, gammaBlue;
        uint32_t intent, profileData, profileSize, reserved;
    };

    ImageFileType type() const override { return ImageFileType::Bmp; }
    // Accepts "BM" only.
    bool canLoad(std::istream& stream) override;
    // Flag bit 0 decodes every bitmap to 8-bit RGBA.
    // Repositions the stream to offset 0 itself.
    void load(std::istream& stream, uint32_t flags) override;

    FileHeader fileHeader;
    InfoHeader infoHeader{};
};

static_assert(sizeof(BmpLoader::InfoHeader) == 124);
