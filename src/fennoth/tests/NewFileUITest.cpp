// The New File dialog on a headless ImGui context: defaults and estimate
// texts, the clamps applied while it draws, what Create hands over (and
// refuses), and the prefill from a shown texture.

#include "fennoth/dds/DDSWriter.h"
#include "fennoth/document/CompositeFormat.h"
#include "fennoth/tests/TestTextures.h"
#include "fennoth/tests/DialogFrames.h"
#include "vandril/image/DxgiFormat.h"
#include "fennoth/tests/UiProbe.h"
#include "fennoth/ui/NewFileUI.h"
#include "vandril/tests/support/ImguiHarness.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using P = pixtype::Format;

class NewFileUITest : public testing::Test {
protected:
    NewFileUITest() : dialog([this](const NewFileParams& params) { created = params; }) {}

    void frame() { frames.frame(); }
    std::string shown() { return frames.text(NewFileUI::kTitle); }
    void click(const char* label) { frames.click(NewFileUI::kTitle, label); }

    NewFileUI dialog;
    viewer_test::DialogFrames frames{dialog};
    std::optional<NewFileParams> created;
};

TEST_F(NewFileUITest, DefaultsShowFourKilobytesAndCreateAnSrgbRgba8Texture) {
    frame();
    EXPECT_TRUE(shown().find("Size:4.00KB") != std::string::npos) << shown();
    const NewFileParams params = dialog.params();
    EXPECT_EQ(params.dimension, 1);
    EXPECT_EQ(params.width, 32u);
    EXPECT_EQ(params.height, 32u);
    EXPECT_EQ(params.mipCount, 1u);
    EXPECT_EQ(params.arraySize, 1u);
    EXPECT_EQ(params.channelMask, 15);
    EXPECT_EQ(params.dataType, 0);
    EXPECT_EQ(params.sRGB, 1);
}

struct EstimateCase {
    int32_t dimension;
    uint32_t width, height, depth;
    int32_t mips, arraySize, components, dataType;
    const char* text;
};

TEST_F(NewFileUITest, EstimateTexts) {
    const EstimateCase cases[] = {
        {2, 256, 256, 1, 9, 1, 3, 0, "Size: 341.33 KB"},
        {0, 100, 1, 1, 1, 1, 0, 0, "Size: 100 bytes"},
        {0, 1020, 1, 1, 1, 1, 0, 0, "Size: 1020 bytes"},
        // A surface is padded to 4 bytes, as the texture lays it out.
        {0, 1023, 1, 1, 1, 1, 0, 0, "Size: 1.00 KB"},
        // A 1D mip halves its width only; a 3D mip halves its depth too, down to 1:
        // 4096 + 2048 + ... + 4 bytes, and 4096 + 512 + 64 + 16 + 4 bytes.
        {0, 1024, 1, 1, 11, 1, 3, 0, "Size: 8.00 KB"},
        {4, 16, 16, 4, 5, 1, 3, 0, "Size: 4.58 KB"},
        {1, 1024, 1, 1, 11, 2, 3, 0, "Size: 15.99 KB"},
        {2, 512, 512, 1, 1, 1, 3, 0, "Size: 1.00 MB"},
        // A cube counts six faces; an array choice its layers.
        {5, 16, 16, 1, 1, 4, 3, 0, "Size: 6.00 KB"},
        {6, 16, 16, 1, 1, 4, 3, 0, "Size: 24.00 KB"},
        {3, 16, 16, 1, 1, 4, 3, 11, "Size: 16.00 KB"},
        // The array size counts only for the array choices.
        {2, 16, 16, 1, 1, 4, 3, 11, "Size: 4.00 KB"},
        {4, 2048, 2048, 2048, 1, 1, 3, 11, "Size: 128.00 GB"},
        // Beyond what 32 bits hold: 16384² RGBA FLOAT 32 × 2048 layers.
        {3, 16384, 16384, 1, 1, 2048, 3, 11, "Size: 8192.00 GB"},
    };
    // Without sRGB: one or two sRGB channels are made as RGBA (formatNote).
    dialog.srgb = false;
    for (const EstimateCase& c : cases) {
        dialog.dimension = c.dimension;
        dialog.width = c.width;
        dialog.height = c.height;
        dialog.depth = c.depth;
        dialog.mips = c.mips;
        dialog.arraySize = c.arraySize;
        dialog.components = c.components;
        dialog.dataType = c.dataType;
        EXPECT_EQ(NewFileUI::sizeText(dialog.estimatedBytes()), c.text) << c.text;
    }
    EXPECT_EQ(NewFileUI::sizeText(1023), "Size: 1023 bytes");
    EXPECT_EQ(NewFileUI::sizeText(1024), "Size: 1.00 KB");
}

// Every choice of components, data type and sRGB makes a texture the graphics
// device can create (its format has an exact DXGI equivalent) and a DDS
// export can write; where the device has no such format (three 8- or 16-bit
// channels, one or two sRGB channels) the dialog says what is made instead.
TEST_F(NewFileUITest, EveryChoiceMakesATextureTheDeviceAndTheExportTake) {
    for (int32_t components = 0; components < 4; ++components) {
        for (int32_t dataType = 0; dataType < int32_t(NewFileUI::kDataTypes.size()); ++dataType) {
            for (const bool srgb : {false, true}) {
                dialog.components = components;
                dialog.dataType = dataType;
                dialog.srgb = srgb;
                const NewFileParams p = dialog.params();
                const pixtype::Format format = compositeTextureParams(p).format;
                const std::string choice = std::string(NewFileUI::kComponents[size_t(components)]) + " " +
                                           NewFileUI::kDataTypes[size_t(dataType)] + (srgb ? " sRGB" : "");
                EXPECT_TRUE(pixtype::toDxgiFormat(format).exact.has_value()) << choice;
                const hostimg::UniqueTexture texture = viewer_test::makeTexture(format, 4, 4);
                EXPECT_TRUE(DDSWriter::canWrite(hostimg::TextureView(texture))) << choice;
                static constexpr uint8_t kMasks[] = {1, 3, 7, 15};
                const bool substituted = p.channelMask != kMasks[components];
                EXPECT_EQ(dialog.formatNote().empty(), !substituted) << choice << ": " << dialog.formatNote();
                if (substituted) {
                    EXPECT_EQ(p.channelMask, 15) << choice;
                }
            }
        }
    }
    dialog.components = 2;
    dialog.dataType = 4;
    frame();
    EXPECT_NE(shown().find("ThegraphicsdevicehasnoRGBUNORM16format:thetextureismadeasRGBAUNORM16."),
              std::string::npos)
        << shown();
    EXPECT_EQ(compositeTextureParams(dialog.params()).format, P::R16G16B16A16_UNORM);
}

struct ClampCase {
    int32_t dimension;
    uint32_t width, height, depth;
    int32_t mips;
    uint32_t wantWidth, wantHeight, wantDepth;
    int32_t wantMips;
};

TEST_F(NewFileUITest, DrawingClampsExtentsAndMips) {
    const ClampCase cases[] = {
        {2, 20000, 30, 32, 1, 16384, 30, 32, 1},
        {0, 20000, 0, 0, 1, 16384, 1, 1, 1},
        {4, 3000, 3000, 3000, 1, 2048, 2048, 2048, 1},
        {2, 0, 0, 0, 5, 1, 1, 1, 1},
        // The chain length is taken over all three extents, the hidden depth too.
        {2, 100, 30, 32, 20, 100, 30, 32, 7},
        {2, 16384, 1, 1, 0, 16384, 1, 1, 1},
        {2, 16384, 1, 1, 99, 16384, 1, 1, 15},
    };
    for (const ClampCase& c : cases) {
        dialog.dimension = c.dimension;
        dialog.width = c.width;
        dialog.height = c.height;
        dialog.depth = c.depth;
        dialog.mips = c.mips;
        frame();
        EXPECT_EQ(dialog.width, c.wantWidth) << c.width;
        EXPECT_EQ(dialog.height, c.wantHeight) << c.height;
        EXPECT_EQ(dialog.depth, c.wantDepth) << c.depth;
        EXPECT_EQ(dialog.mips, c.wantMips) << c.mips;
    }
}

TEST_F(NewFileUITest, TypedWidthIsClamped) {
    frames.imgui.enableKeyboard();
    // A click on the width's "32" starts editing it; any typed digits make it
    // larger than 16384.
    ASSERT_TRUE(frames.click(NewFileUI::kTitle, "32"));
    ImGui::GetIO().AddInputCharactersUTF8("20000");
    frame();
    ImGui::GetIO().KeysDown[ImGuiKey_Enter] = true;
    frame();
    ImGui::GetIO().KeysDown[ImGuiKey_Enter] = false;
    frame();
    EXPECT_EQ(dialog.width, 16384u);
    EXPECT_EQ(dialog.height, 32u);
}

TEST_F(NewFileUITest, SrgbOnlyForUnorm8) {
    dialog.dataType = 4;
    frame();
    EXPECT_EQ(shown().find("sRGB"), std::string::npos);
    EXPECT_EQ(dialog.params().sRGB, 0) << "a hidden tick must not make a 16-bit texture sRGB";
    dialog.dataType = 0;
    frame();
    EXPECT_NE(shown().find("sRGB"), std::string::npos);
    EXPECT_EQ(dialog.params().sRGB, 1);
}

TEST_F(NewFileUITest, CreateHandsOverOneLayerAfterLeavingAnArrayChoice) {
    dialog.dimension = 3;
    dialog.arraySize = 4;
    frame();
    EXPECT_NE(shown().find("ArraySize"), std::string::npos);
    dialog.dimension = 2;
    frame();
    EXPECT_EQ(shown().find("ArraySize"), std::string::npos);
    click("Create");
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->arraySize, 1u);
    EXPECT_EQ(created->dimension, 1);
}

// A cube's faces are square: prefilled 256 x 128 from a flat texture, the
// cube choices show one size field and hand over 256 x 256.
TEST_F(NewFileUITest, CubeChoicesTakeASquareSize) {
    dialog.width = 256;
    dialog.height = 128;
    for (const int32_t cube : {5, 6}) {
        dialog.dimension = cube;
        frame();
        EXPECT_EQ(shown().find("WidthxHeight"), std::string::npos) << shown();
        EXPECT_NE(shown().find("Width"), std::string::npos) << shown();
        EXPECT_EQ(dialog.height, 256u);
        EXPECT_EQ(dialog.params().height, 256u);
        EXPECT_EQ(NewFileUI::sizeText(dialog.estimatedBytes()), "Size: 1.50 MB");
    }
    // Square as long as the cube stays chosen, even when the height was set meanwhile.
    dialog.dimension = 5;
    dialog.height = 64;
    EXPECT_EQ(dialog.params().height, 256u);
    click("Create");
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->dimension, 3);
    EXPECT_EQ(created->width, 256u);
    EXPECT_EQ(created->height, 256u);
    // Flat choices keep their own height.
    dialog.dimension = 2;
    dialog.height = 128;
    EXPECT_EQ(dialog.params().height, 128u);
}

TEST_F(NewFileUITest, CancelHandsOverNothing) {
    click("Cancel");
    EXPECT_FALSE(created.has_value());
    EXPECT_TRUE(frames.closed());
}

TEST_F(NewFileUITest, CreateRefusesFourGigabytesAndMore) {
    dialog.dimension = 3;
    dialog.width = 16384;
    dialog.height = 16384;
    dialog.arraySize = 2048;
    dialog.dataType = 11;
    click("Create");
    EXPECT_FALSE(created.has_value());
    frame();
    EXPECT_NE(shown().find("8192.00GB"), std::string::npos) << shown();
    EXPECT_NE(shown().find("Toolargetocreate"), std::string::npos) << shown();
    EXPECT_FALSE(frames.closed()) << "the dialog stays open";
    // One layer takes exactly 4 GiB: still refused; as RGB (3 GiB) it is created.
    dialog.arraySize = 1;
    click("Create");
    EXPECT_FALSE(created.has_value());
    EXPECT_NE(shown().find("4.00GB"), std::string::npos) << shown();
    dialog.components = 2;
    click("Create");
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->arraySize, 1u);
    EXPECT_EQ(created->channelMask, 7);
}

struct PrefillCase {
    P format;
    uint32_t depth, layers;
    bool cube;
    int32_t dimension, components, dataType;
    bool srgb;
};

TEST(NewFileUIPrefill, TakesShapeAndPlainFormats) {
    const PrefillCase cases[] = {
        // Block-compressed: components and data type keep their defaults.
        {P::BC1_RGBA_SRGB_BLOCK, 1, 1, false, 2, 3, 0, true},
        {P::R16G16_SFLOAT, 1, 1, false, 2, 1, 8, false},
        {P::R8_SNORM, 1, 3, false, 3, 0, 1, false},
        {P::R32G32B32_UINT, 4, 1, false, 4, 2, 9, false},
        {P::R16G16B16A16_SINT, 1, 1, true, 5, 3, 7, false},
        {P::R8G8B8A8_UNORM, 1, 2, true, 6, 3, 0, false},
    };
    for (const PrefillCase& c : cases) {
        NewFileUI dialog;
        hostimg::UniqueTexture texture = viewer_test::makeTexture(c.format, 64, 32, c.depth, 3, c.layers, c.cube);
        if (c.cube) {
            texture = viewer_test::makeTexture(c.format, 32, 32, 1, 3, c.layers, true);
        }
        dialog.prefill(hostimg::TextureView(texture));
        SCOPED_TRACE(int(c.format));
        EXPECT_EQ(dialog.dimension, c.dimension);
        EXPECT_EQ(dialog.components, c.components);
        EXPECT_EQ(dialog.dataType, c.dataType);
        EXPECT_EQ(dialog.srgb, c.srgb);
        EXPECT_EQ(dialog.mips, 3);
        EXPECT_EQ(dialog.arraySize, int32_t(c.layers));
        EXPECT_EQ(dialog.width, c.cube ? 32u : 64u);
        EXPECT_EQ(dialog.depth, c.depth);
    }
}

} // namespace
