#include "fennoth/render/TextureProgramName.h"

#include <gtest/gtest.h>

using pixtype::Format;

TEST(TextureProgramNameTest, NamesDimensionAndValueKind) {
    struct Case {
        TextureType type;
        Format format;
        const char* name;
    };
    const Case cases[] = {
        {TextureType::Texture2DArray, Format::R8_UINT, "Texture2DArray_UInt"},
        {TextureType::TextureCube, Format::R16G16B16A16_SFLOAT, "TextureCube_Float"},
        {TextureType::Texture3D, Format::R8_SINT, "Texture3D_Int"},
        {TextureType::Texture1D, Format::R8_UNORM, "Texture1D_Float"},
        {TextureType::TextureCubeArray, Format::R8G8B8A8_SRGB, "TextureCubeArray_Float"},
        {TextureType::Texture1DArray, Format::R8_SNORM, "Texture1DArray_Float"},
        {TextureType::Texture2D, Format::R8_USCALED, "Texture2D_"},
        {TextureType::Texture2D, Format::UNDEFINED, "Texture2D_"},
        {TextureType::None, Format::R8_UNORM, "Texture_Float"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textureProgramName(c.type, c.format), c.name);
    }
}

TEST(TextureProgramNameTest, DimensionDefines) {
    const char* defines[] = {"TEXTURE_UNKNOWN", "TEXTURE_1D",   "TEXTURE_1D_ARRAY",   "TEXTURE_2D",
                             "TEXTURE_2D_ARRAY", "TEXTURE_CUBE", "TEXTURE_CUBE_ARRAY", "TEXTURE_3D"};
    for (uint8_t type = 0; type < 8; ++type) {
        EXPECT_EQ(textureDimensionDefine(TextureType(type)), defines[type]);
    }
    EXPECT_EQ(textureDimensionDefine(TextureType(9)), "TEXTURE_UNKNOWN");
}
