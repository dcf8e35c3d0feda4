#pragma once
// The reader of KTX 1.1 files (little-endian): uncompressed and block-compressed
// textures of every shape (1D, 2D, 3D, cube, arrays, mip chains) into one CPU
// texture, keeping the identifier, header and key/value pairs for the viewer.

#include "vandril/image/ImageLoader.h"

#include <array>
#include <cstdint>
#include <istream>
#include <span>
#include <vector>

class KtxLoader final : public ImageLoader {
public:
    struct Header {
        uint32_t endianness;
        uint32_t glType;
        uint32_t glTypeSize;
        uint32_t glFormat;
        uint32_t glInternalFormat;
        uint32_t glBaseInternalFormat;
        uint32_t pixelWidth;
        uint32_t pixelHeight;           // 0: one-dimensional
        uint32_t pixelDepth;            // above 0: three-dimensional
        uint32_t numberOfArrayElements; // 0 means 1
        uint32_t numberOfFaces;         // 6: cube
        uint32_t numberOfMipmapLevels;  // 0 means 1
        uint32_t bytesOfKeyValueData;
    };

    // Views into keyValueData: the key with its terminating NUL, and the value
    // up to the end of the pair without padding.
    struct KeyValuePair {
        std::span<const uint8_t> key;
        std::span<const uint8_t> value;
    };

    std::array<uint8_t, 12> identifier{};
    Header header{};
    std::vector<uint8_t> keyValueData;
    std::vector<KeyValuePair> keyValuePairs; // point into keyValueData

    KtxLoader() = default;
    // The pairs point into this object's block: not copied or moved.
    KtxLoader(const KtxLoader&) = delete;
    KtxLoader& operator=(const KtxLoader&) = delete;

    ImageFileType type() const override { return ImageFileType::Ktx; }
    bool canLoad(std::istream& stream) override;
    // Ignores the flags.
    void load(std::istream& stream, uint32_t flags) override;

private:
    bool readKeyValueData(std::istream& stream);
    void parseKeyValuePairs();
    void readLevels(std::istream& stream, hostimg::UniqueTexture& texture);
};

static_assert(sizeof(KtxLoader::Header) == 52);

// The format of a KTX OpenGL triple: the lowest format whose exact OpenGL
// mapping matches, else the three legacy triples, else for an unsized
// GL_RED, GL_RG, GL_RGB or GL_RGBA internal format equal to glFormat, with the
// type GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, GL_HALF_FLOAT or GL_FLOAT, the
// format of the matching sized internal format; 0 when none fits.
pixtype::Format ktxFormat(uint32_t glInternalFormat, uint32_t glFormat, uint32_t glType);
