#pragma once
// The reader of DirectDraw Surface files: the legacy header with its pixel
// format block, the DX10 extension header, and every shape the format can
// describe (1D, 2D, 3D, cube, arrays, mip chains) into one CPU texture. Both
// headers are kept as read for the viewer's DDS panel.

#include "vandril/image/ImageLoader.h"

#include <cstdint>
#include <istream>

class DdsLoader final : public ImageLoader {
public:
    struct PixelFormat {
        uint32_t size;
        uint32_t flags;
        uint32_t fourCC;
        uint32_t rgbBitCount;
        uint32_t rBitMask;
        uint32_t gBitMask;
        uint32_t bBitMask;
        uint32_t aBitMask;
    };

    // The 124 bytes after the magic.
    struct Header {
        uint32_t size;
        uint32_t flags;
        uint32_t height;
        uint32_t width;
        uint32_t pitchOrLinearSize;
        uint32_t depth;
        uint32_t mipMapCount;
        uint32_t reserved1[11];
        PixelFormat pixelFormat;
        uint32_t caps;
        uint32_t caps2;
        uint32_t caps3;
        uint32_t caps4;
        uint32_t reserved2;
    };

    // Present when the pixel format's fourCC is "DX10"; all zero otherwise.
    struct Dx10Header {
        uint32_t dxgiFormat;
        uint32_t resourceDimension; // 2 1D, 3 2D, 4 3D
        uint32_t miscFlag;          // 0x4: cube map
        uint32_t arraySize;         // 0 counts as 1; cubes for a cube map
        uint32_t miscFlags2;
    };

    Header header{};
    Dx10Header dx10Header{};

    ImageFileType type() const override { return ImageFileType::Dds; }
    bool canLoad(std::istream& stream) override;
    // Ignores the flags. Appends one texture unless the header is short, the
    // format unsupported or the sizes refused.
    void load(std::istream& stream, uint32_t flags) override;

private:
    void readTexture(std::istream& stream, const hostimg::TextureParams& params);
};

static_assert(sizeof(DdsLoader::PixelFormat) == 32);
static_assert(sizeof(DdsLoader::Header) == 124);
static_assert(sizeof(DdsLoader::Dx10Header) == 20);

// The pixel format of a DDS fourCC or Direct3D 9 format number; 0 when the
// reader does not take it.
pixtype::Format ddsFourCCFormat(uint32_t fourCC);

// The first format whose texel size, signedness and channel masks match and
// which has a DXGI form; 0 when none does.
pixtype::Format ddsMaskFormat(const DdsLoader::PixelFormat& pixelFormat, bool isSigned);

// Whether the pixel format's flags say bump-map (dU/dV or bump luminance)
// data, which is signed whatever other flags stand beside.
bool ddsIsBumpMap(const DdsLoader::PixelFormat& pixelFormat);

// The format of a bump map's masks: Direct3D 9's bump formats by their masks,
// else the first signed format that ddsMaskFormat finds; 0 when none holds it.
pixtype::Format ddsBumpFormat(const DdsLoader::PixelFormat& pixelFormat);

// The message for a pixel format given by flags and channel masks that the
// reader does not take: the Direct3D 9 name of the format when the masks are
// one of those, else its kind, bit count and masks. Empty when the flags name
// no kind of texel at all.
std::string ddsUnreadMaskFormatMessage(const DdsLoader::PixelFormat& pixelFormat);
