#pragma once
// The reader of Truevision TGA files: uncompressed and run-length encoded
// true-colour, grayscale and colour-mapped images, with or without the
// version 2.0 footer, into one 2D texture that keeps the file's texel layout
// (colour-mapped images expanded to their entries), placed as drawn: texel
// (0, 0) is the image's top-left whatever the file's origin. Decoded without a
// library.

#include "vandril/image/ImageLoader.h"

#include <cstdint>
#include <vector>

class TargaLoader final : public ImageLoader {
public:
    struct Header {
        uint8_t idLength = 0;
        uint8_t colorMapType = 0; // 1: a colour map follows the image ID
        uint8_t imageType = 0;    // 0 none, 1 mapped, 2 true-colour, 3 gray; +8 run-length encoded
        uint16_t colorMapFirstIndex = 0;
        uint16_t colorMapLength = 0;
        uint8_t colorMapEntrySize = 0; // bits
        uint16_t xOrigin = 0;
        uint16_t yOrigin = 0;
        uint16_t width = 0;
        uint16_t height = 0;
        uint8_t pixelDepth = 0; // bits
        uint8_t imageDescriptor = 0;
    };

    struct Footer {
        uint32_t extensionOffset = 0;
        uint32_t developerOffset = 0;
        char signature[18] = {}; // "TRUEVISION-XFILE" "." NUL
    };

    // Where the first stored pixel lies: 0 bottom-left, 1 bottom-right, 2 top-left, 3 top-right.
    enum class Origin : uint8_t { BottomLeft = 0, BottomRight = 1, TopLeft = 2, TopRight = 3 };

    Header header;
    Footer footer;
    bool hasFooter = false;
    Origin origin = Origin::BottomLeft;
    std::vector<uint8_t> imageId;
    std::vector<uint8_t> colorMap;

    ImageFileType type() const override { return ImageFileType::Targa; }
    // Accepts a version 2.0 footer, else a header whose fields pass the checks.
    bool canLoad(std::istream& stream) override;
    // Ignores the flags. A truncated or malformed file fails with a message.
    void load(std::istream& stream, uint32_t flags) override;

private:
    // Reads the 18-byte header from offset 0; false when the file is shorter.
    bool readHeader(std::istream& stream);
    void decode(std::istream& stream, hostimg::UniqueTexture& texture);
};
