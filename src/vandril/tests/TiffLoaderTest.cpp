#include "vandril/image/TiffLoader.h"

#include "vandril/core/Logger.h"
#include "vandril/image/PngLoader.h"

#include "ImageReaderFixtures.h"
#include "TiffTestFiles.h"
#include "support/LargestAllocation.h"
#include "support/LogCapture.h"

#include "pixtype/HalfFloat.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using P = pixtype::Format;
using Error = ImageLoader::Error;
using reader_test::formatOf;
using reader_test::surfaceBytes;
using tiff_test::loadFromDisk;
using tiff_test::samplesOf;
using tiff_test::TiffSpec;
using tiff_test::writeTiff;

// 8-bit chunky RGB(A) samples as RGBA texels with opaque alpha.
std::vector<uint8_t> asRgba(const std::vector<uint8_t>& data, uint16_t spp) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < data.size(); i += spp) {
        out.insert(out.end(), {data[i], data[i + 1], data[i + 2], spp == 4 ? data[i + 3] : uint8_t(255)});
    }
    return out;
}

// 16-bit samples scaled to 8 bits with rounding, as libtiff's RGBA interface does.
std::vector<uint8_t> scaledAsRgba(const std::vector<uint8_t>& data16) {
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < data16.size(); i += 2) {
        const uint32_t v = uint32_t(data16[i] | data16[i + 1] << 8);
        rgb.push_back(uint8_t((v * 255 + 32767) / 65535));
    }
    return asRgba(rgb, 3);
}

// Texels in file row order put the way the reader shows them, for the
// orientations 1 to 4: right-to-left ones mirror each row, bottom-to-top ones
// reverse the rows.
std::vector<uint8_t> turned(const std::vector<uint8_t>& texels, const TiffSpec& s) {
    const int base = s.orientation;
    const bool mirror = base == ORIENTATION_TOPRIGHT || base == ORIENTATION_BOTRIGHT;
    const bool flip = base == ORIENTATION_BOTRIGHT || base == ORIENTATION_BOTLEFT;
    const size_t texelBytes = texels.size() / (size_t(s.width) * s.height);
    std::vector<uint8_t> out(texels.size());
    for (uint32_t y = 0; y < s.height; ++y) {
        for (uint32_t x = 0; x < s.width; ++x) {
            const size_t row = flip ? s.height - 1 - y : y, column = mirror ? s.width - 1 - x : x;
            const size_t from = (row * s.width + column) * texelBytes;
            std::copy_n(texels.begin() + std::ptrdiff_t(from), texelBytes,
                        out.begin() + std::ptrdiff_t((size_t(y) * s.width + x) * texelBytes));
        }
    }
    return out;
}

// How the texels follow from the samples, before the orientation is applied.
enum class Expect { Samples, Rgba, ScaledRgba, SpreadGray };

// Gray (and alpha) samples of `bytes` each as gray in red, green and blue (and alpha).
std::vector<uint8_t> spreadGray(const std::vector<uint8_t>& samples, uint16_t spp, size_t bytes) {
    std::vector<uint8_t> out;
    const auto at = [&](size_t offset) { return samples.begin() + std::ptrdiff_t(offset); };
    for (size_t texel = 0; texel + bytes * spp <= samples.size(); texel += bytes * spp) {
        for (int channel = 0; channel < 3; ++channel) {
            out.insert(out.end(), at(texel), at(texel + bytes));
        }
        if (spp == 2) {
            out.insert(out.end(), at(texel + bytes), at(texel + 2 * bytes));
        }
    }
    return out;
}

struct TiffCase {
    const char* name;
    TiffSpec spec;
    P format;
    Expect expect;
};

TiffSpec spec(auto&& change) {
    TiffSpec s;
    change(s);
    return s;
}

// 40 x 36 LZW RGB in 16 x 16 tiles, read through the RGBA interface.
TiffSpec tiledLzw(uint16_t orientation) {
    TiffSpec s;
    s.width = 40;
    s.height = 36;
    s.tileWidth = s.tileHeight = 16;
    s.compression = COMPRESSION_LZW;
    s.orientation = orientation;
    return s;
}

// 32-bit float samples, gray (with alpha) or RGB (with alpha), 7 x 5.
TiffSpec floats(uint16_t channels, auto&& change) {
    TiffSpec s;
    s.width = 7;
    s.height = 5;
    s.spp = channels;
    s.bps = 32;
    s.sampleFormat = SAMPLEFORMAT_IEEEFP;
    s.photometric = channels < 3 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
    change(s);
    return s;
}

class TiffLoaderDecodeTest : public testing::TestWithParam<TiffCase> {};

TEST_P(TiffLoaderDecodeTest, DecodesPixelExact) {
    const TiffCase& c = GetParam();
    const std::vector<uint8_t> data = samplesOf(c.spec);
    std::vector<uint8_t> expected;
    switch (c.expect) {
    case Expect::Samples:
        expected = data;
        break;
    case Expect::Rgba:
        expected = asRgba(data, c.spec.spp);
        break;
    case Expect::ScaledRgba:
        expected = scaledAsRgba(data);
        break;
    case Expect::SpreadGray:
        expected = data;
        break;
    }
    expected = turned(expected, c.spec);
    if (c.expect == Expect::SpreadGray) {
        expected = spreadGray(expected, c.spec.spp, c.spec.bps / 8u);
    }
    reader_test::expectDecodes<TiffLoader>(writeTiff(c.spec, data), 0, c.format, expected);
}

INSTANTIATE_TEST_SUITE_P(
    TiffLoaderTest, TiffLoaderDecodeTest,
    testing::Values(
        TiffCase{"Rgb16WithSampleFormat", spec([](TiffSpec& s) { s.bps = 16; s.sampleFormat = SAMPLEFORMAT_UINT; }),
                 P::R16G16B16_UNORM, Expect::Samples},
        // No SampleFormat tag means unsigned: still read directly at full precision.
        TiffCase{"Rgb16WithoutSampleFormat", spec([](TiffSpec& s) { s.bps = 16; }), P::R16G16B16_UNORM,
                 Expect::Samples},
        TiffCase{"Rgb16Lzw", spec([](TiffSpec& s) { s.bps = 16; s.compression = COMPRESSION_LZW; }),
                 P::R8G8B8A8_UNORM, Expect::ScaledRgba},
        TiffCase{"Rgb16BigEndian", spec([](TiffSpec& s) { s.bps = 16; s.bigEndian = true; }), P::R16G16B16_UNORM,
                 Expect::Samples},
        TiffCase{"Rgb16Half", spec([](TiffSpec& s) { s.bps = 16; s.sampleFormat = SAMPLEFORMAT_IEEEFP; }),
                 P::R16G16B16_SFLOAT, Expect::Samples},
        TiffCase{"Rgb8Deflate", spec([](TiffSpec& s) { s.compression = COMPRESSION_ADOBE_DEFLATE; }),
                 P::R8G8B8A8_UNORM, Expect::Rgba},
        TiffCase{"Rgba8Unsigned", spec([](TiffSpec& s) { s.spp = 4; }), P::R8G8B8A8_UNORM, Expect::Rgba},
        TiffCase{"Rgba8Signed", spec([](TiffSpec& s) { s.spp = 4; s.sampleFormat = SAMPLEFORMAT_INT; }),
                 P::R8G8B8A8_SNORM, Expect::Samples},
        TiffCase{"TwoSamples16", spec([](TiffSpec& s) { s.spp = 2; s.bps = 16; }), P::R16G16_UNORM,
                 Expect::Samples},
        // Separate sample planes go through the RGBA interface, which assembles them.
        TiffCase{"PlanarRgb8", spec([](TiffSpec& s) { s.planar = PLANARCONFIG_SEPARATE; }), P::R8G8B8A8_UNORM,
                 Expect::Rgba},
        TiffCase{"BottomLeftThroughRgba",
                 spec([](TiffSpec& s) { s.compression = COMPRESSION_LZW; s.orientation = ORIENTATION_BOTLEFT; }),
                 P::R8G8B8A8_UNORM, Expect::Rgba},
        TiffCase{"BottomLeftDirect", spec([](TiffSpec& s) { s.orientation = ORIENTATION_BOTLEFT; }),
                 P::R8G8B8_UNORM, Expect::Samples},
        TiffCase{"TiledDirect300x200",
                 spec([](TiffSpec& s) { s.width = 300; s.height = 200; s.tileWidth = s.tileHeight = 256; }),
                 P::R8G8B8_UNORM, Expect::Samples},
        TiffCase{"TiledLzw300x200",
                 spec([](TiffSpec& s) {
                     s.width = 300; s.height = 200; s.tileWidth = s.tileHeight = 256; s.compression = COMPRESSION_LZW;
                 }),
                 P::R8G8B8A8_UNORM, Expect::Rgba},
        // Tiles through the RGBA interface keep every orientation: each tile
        // is turned and lands at its turned place (3 x 3 tiles, the last
        // row and column cut short).
        TiffCase{"TiledLzwTopRight", tiledLzw(ORIENTATION_TOPRIGHT), P::R8G8B8A8_UNORM, Expect::Rgba},
        TiffCase{"TiledLzwBottomRight", tiledLzw(ORIENTATION_BOTRIGHT), P::R8G8B8A8_UNORM, Expect::Rgba},
        TiffCase{"TiledLzwBottomLeft", tiledLzw(ORIENTATION_BOTLEFT), P::R8G8B8A8_UNORM, Expect::Rgba},
        // 32-bit float samples are read directly, bit for bit, whatever the
        // compression, the layout and the orientation.
        // Gray is spread over red, green and blue, so that it shows grey.
        TiffCase{"Float1Strips", floats(1, [](TiffSpec&) {}), P::R32G32B32_SFLOAT, Expect::SpreadGray},
        TiffCase{"Float2Strips", floats(2, [](TiffSpec&) {}), P::R32G32B32A32_SFLOAT, Expect::SpreadGray},
        TiffCase{"Float3StripsBigEndian", floats(3, [](TiffSpec& s) { s.bigEndian = true; }),
                 P::R32G32B32_SFLOAT, Expect::Samples},
        TiffCase{"Float4Strips", floats(4, [](TiffSpec&) {}), P::R32G32B32A32_SFLOAT, Expect::Samples},
        TiffCase{"Float4StripsDeflateBottomRight",
                 floats(4,
                        [](TiffSpec& s) {
                            s.compression = COMPRESSION_ADOBE_DEFLATE;
                            s.predictor = PREDICTOR_FLOATINGPOINT;
                            s.orientation = ORIENTATION_BOTRIGHT;
                        }),
                 P::R32G32B32A32_SFLOAT, Expect::Samples},
        TiffCase{"Float1TilesBottomLeft",
                 floats(1,
                        [](TiffSpec& s) {
                            s.width = 40; s.height = 36; s.tileWidth = s.tileHeight = 16;
                            s.orientation = ORIENTATION_BOTLEFT;
                        }),
                 P::R32G32B32_SFLOAT, Expect::SpreadGray},
        TiffCase{"Float4TilesLzwTopRight",
                 floats(4,
                        [](TiffSpec& s) {
                            s.width = 40; s.height = 36; s.tileWidth = s.tileHeight = 16;
                            s.compression = COMPRESSION_LZW;
                            s.orientation = ORIENTATION_TOPRIGHT;
                        }),
                 P::R32G32B32A32_SFLOAT, Expect::Samples},
        // Half floats too: the RGBA interface reads no float samples, so a
        // compressed or gray half-float image is read directly as well.
        TiffCase{"Half1StripsDeflate",
                 floats(1,
                        [](TiffSpec& s) {
                            s.bps = 16;
                            s.compression = COMPRESSION_ADOBE_DEFLATE;
                            s.predictor = PREDICTOR_FLOATINGPOINT;
                        }),
                 P::R16G16B16_SFLOAT, Expect::SpreadGray},
        TiffCase{"Half2Strips", floats(2, [](TiffSpec& s) { s.bps = 16; }), P::R16G16B16A16_SFLOAT,
                 Expect::SpreadGray},
        TiffCase{"Half3StripsDeflateBottomLeft",
                 floats(3,
                        [](TiffSpec& s) {
                            s.bps = 16;
                            s.compression = COMPRESSION_ADOBE_DEFLATE;
                            s.predictor = PREDICTOR_FLOATINGPOINT;
                            s.orientation = ORIENTATION_BOTLEFT;
                        }),
                 P::R16G16B16_SFLOAT, Expect::Samples},
        TiffCase{"Half4TilesLzw",
                 floats(4,
                        [](TiffSpec& s) {
                            s.bps = 16;
                            s.width = 40; s.height = 36; s.tileWidth = s.tileHeight = 16;
                            s.compression = COMPRESSION_LZW;
                        }),
                 P::R16G16B16A16_SFLOAT, Expect::Samples},
        // Float samples in separate planes are read as the contiguous ones
        // are: strips and tiles, half and single, gray and RGB(A).
        TiffCase{"Float3PlanarStrips", floats(3, [](TiffSpec& s) { s.planar = PLANARCONFIG_SEPARATE; }),
                 P::R32G32B32_SFLOAT, Expect::Samples},
        TiffCase{"Float4PlanarStripsDeflateBottomLeft",
                 floats(4,
                        [](TiffSpec& s) {
                            s.planar = PLANARCONFIG_SEPARATE;
                            s.compression = COMPRESSION_ADOBE_DEFLATE;
                            s.predictor = PREDICTOR_FLOATINGPOINT;
                            s.orientation = ORIENTATION_BOTLEFT;
                        }),
                 P::R32G32B32A32_SFLOAT, Expect::Samples},
        TiffCase{"Float2PlanarStrips", floats(2, [](TiffSpec& s) { s.planar = PLANARCONFIG_SEPARATE; }),
                 P::R32G32B32A32_SFLOAT, Expect::SpreadGray},
        TiffCase{"Half4PlanarStrips",
                 floats(4, [](TiffSpec& s) { s.bps = 16; s.planar = PLANARCONFIG_SEPARATE; }),
                 P::R16G16B16A16_SFLOAT, Expect::Samples},
        TiffCase{"Half3PlanarTilesLzw",
                 floats(3,
                        [](TiffSpec& s) {
                            s.bps = 16;
                            s.planar = PLANARCONFIG_SEPARATE;
                            s.width = 40; s.height = 36; s.tileWidth = s.tileHeight = 16;
                            s.compression = COMPRESSION_LZW;
                        }),
                 P::R16G16B16_SFLOAT, Expect::Samples},
        TiffCase{"Float4PlanarTilesTopRight",
                 floats(4,
                        [](TiffSpec& s) {
                            s.planar = PLANARCONFIG_SEPARATE;
                            s.width = 40; s.height = 36; s.tileWidth = s.tileHeight = 16;
                            s.orientation = ORIENTATION_TOPRIGHT;
                        }),
                 P::R32G32B32A32_SFLOAT, Expect::Samples},
        TiffCase{"Float2PlanarTilesBottomLeft",
                 floats(2,
                        [](TiffSpec& s) {
                            s.planar = PLANARCONFIG_SEPARATE;
                            s.width = 40; s.height = 36; s.tileWidth = s.tileHeight = 16;
                            s.orientation = ORIENTATION_BOTLEFT;
                        }),
                 P::R32G32B32A32_SFLOAT, Expect::SpreadGray},
        // One tile larger than the image: read as a tile, never as scanlines.
        TiffCase{"SingleTile16",
                 spec([](TiffSpec& s) { s.width = s.height = 10; s.bps = 16; s.tileWidth = s.tileHeight = 16; }),
                 P::R16G16B16_UNORM, Expect::Samples}),
    [](const auto& info) { return std::string(info.param.name); });

// Unassociated alpha is shown as the file stores it: libtiff's RGBA interface
// multiplies it into the colour, which must not reach the texture. Associated
// alpha comes out straight: colour divided by alpha where alpha is not 0.
struct AlphaCase {
    uint16_t extraSample;
    uint16_t bps;
    uint16_t compression;
};

std::string alphaCaseName(const AlphaCase& c) {
    const char* compression = c.compression == COMPRESSION_NONE ? "Uncompressed"
                              : c.compression == COMPRESSION_LZW ? "Lzw"
                                                                 : "Deflate";
    return std::string(c.extraSample == EXTRASAMPLE_ASSOCALPHA ? "Associated" : "Unassociated") +
           std::to_string(c.bps) + compression;
}

std::vector<AlphaCase> alphaCases() {
    std::vector<AlphaCase> cases;
    for (const uint16_t extra : {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_ASSOCALPHA}) {
        for (const uint16_t bps : {8, 16}) {
            for (const uint16_t compression : {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE}) {
                cases.push_back({extra, bps, compression});
            }
        }
    }
    return cases;
}

class TiffLoaderAlphaTest : public testing::TestWithParam<AlphaCase> {};

TEST_P(TiffLoaderAlphaTest, KeepsStoredColourAndAlpha) {
    const AlphaCase& c = GetParam();
    TiffSpec s;
    s.width = 6;
    s.height = 1;
    s.spp = 4;
    s.bps = c.bps;
    s.compression = c.compression;
    s.extraSample = c.extraSample;
    const uint8_t alphas[6] = {255, 200, 128, 64, 3, 0};
    std::vector<uint8_t> rgba8;
    for (const uint8_t a : alphas) {
        rgba8.insert(rgba8.end(), {10, 220, 30, a});
    }
    // 16-bit samples are the 8-bit ones times 257, so that libtiff's rounding
    // to 8 bits gives the 8-bit values back.
    std::vector<uint8_t> data;
    for (const uint8_t v : rgba8) {
        if (c.bps == 8) {
            data.push_back(v);
        } else {
            data.insert(data.end(), {v, v});
        }
    }
    const bool direct16 = c.bps == 16 && c.compression == COMPRESSION_NONE;
    std::vector<uint8_t> expected = direct16 ? data : rgba8;
    if (c.extraSample == EXTRASAMPLE_ASSOCALPHA) {
        // c * max / a to the nearest code, at most max; alpha 0 keeps the colour.
        const auto straight = [](uint32_t colour, uint32_t alpha, uint32_t max) {
            return alpha == 0 ? colour : std::min(max, (colour * max + alpha / 2) / alpha);
        };
        for (size_t t = 0; t < 6; ++t) {
            for (size_t ch = 0; ch < 3; ++ch) {
                if (direct16) {
                    const auto at = [&](size_t channel) {
                        return uint32_t(expected[t * 8 + channel * 2]) | uint32_t(expected[t * 8 + channel * 2 + 1]) << 8;
                    };
                    const uint32_t v = straight(at(ch), at(3), 65535);
                    expected[t * 8 + ch * 2] = uint8_t(v);
                    expected[t * 8 + ch * 2 + 1] = uint8_t(v >> 8);
                } else {
                    expected[t * 4 + ch] = uint8_t(straight(expected[t * 4 + ch], expected[t * 4 + 3], 255));
                }
            }
        }
    }
    reader_test::expectDecodes<TiffLoader>(writeTiff(s, data), 0,
                                           direct16 ? P::R16G16B16A16_UNORM : P::R8G8B8A8_UNORM, expected);
}

// The grey of the report: 131 stored with alpha 187 is 131 / (187 / 255),
// about 178.6, shown as 179; the same in half and single floats read directly.
TEST(TiffLoaderTest, AssociatedAlphaOfEveryDirectKindComesOutStraight) {
    TiffSpec s;
    s.width = 1;
    s.height = 1;
    s.spp = 4;
    s.extraSample = EXTRASAMPLE_ASSOCALPHA;
    reader_test::expectDecodes<TiffLoader>(writeTiff(s, {131, 131, 131, 187}), 0, P::R8G8B8A8_UNORM,
                                           {179, 179, 179, 187});
    for (const uint16_t bps : {16, 32}) {
        s.bps = bps;
        s.sampleFormat = SAMPLEFORMAT_IEEEFP;
        const std::array<float, 4> stored{0.25f, 0.125f, 0.0f, 0.5f};
        const std::array<float, 4> straight{0.5f, 0.25f, 0.0f, 0.5f};
        std::vector<uint8_t> data;
        std::vector<uint8_t> expected;
        for (size_t i = 0; i < 4; ++i) {
            if (bps == 16) {
                const uint16_t in = pixtype::floatToHalf(stored[i]);
                const uint16_t out = pixtype::floatToHalf(straight[i]);
                data.insert(data.end(), {uint8_t(in), uint8_t(in >> 8)});
                expected.insert(expected.end(), {uint8_t(out), uint8_t(out >> 8)});
            } else {
                const auto in = std::bit_cast<std::array<uint8_t, 4>>(stored[i]);
                const auto out = std::bit_cast<std::array<uint8_t, 4>>(straight[i]);
                data.insert(data.end(), in.begin(), in.end());
                expected.insert(expected.end(), out.begin(), out.end());
            }
        }
        reader_test::expectDecodes<TiffLoader>(writeTiff(s, data), 0,
                                               bps == 16 ? P::R16G16B16A16_SFLOAT : P::R32G32B32A32_SFLOAT,
                                               expected);
    }
}

// Float gray with extra samples shows grey, as 8-bit gray does: only a first
// extra sample declared as alpha (associated or not) is alpha; unspecified
// ones are ignored. One pixel of samples 0.25, 0.5 (and 0.75).
TEST(TiffLoaderTest, FloatGrayExtraSamplesAreAlphaOnlyWhenDeclaredSo) {
    struct Case {
        uint16_t spp;
        uint16_t firstExtra;
        std::vector<float> shown; // red, green, blue (, alpha)
    };
    const Case cases[] = {
        {2, EXTRASAMPLE_UNSPECIFIED, {0.25f, 0.25f, 0.25f}},
        {3, EXTRASAMPLE_UNSPECIFIED, {0.25f, 0.25f, 0.25f}},
        {2, EXTRASAMPLE_UNASSALPHA, {0.25f, 0.25f, 0.25f, 0.5f}},
        {3, EXTRASAMPLE_UNASSALPHA, {0.25f, 0.25f, 0.25f, 0.5f}},
        {2, EXTRASAMPLE_ASSOCALPHA, {0.5f, 0.5f, 0.5f, 0.5f}},
        {3, EXTRASAMPLE_ASSOCALPHA, {0.5f, 0.5f, 0.5f, 0.5f}},
    };
    const std::array<float, 3> stored{0.25f, 0.5f, 0.75f};
    for (const uint16_t bps : {16, 32}) {
        for (const Case& c : cases) {
            TiffSpec s;
            s.width = s.height = 1;
            s.spp = c.spp;
            s.bps = bps;
            s.sampleFormat = SAMPLEFORMAT_IEEEFP;
            s.photometric = PHOTOMETRIC_MINISBLACK;
            s.extraSample = c.firstExtra;
            const auto bytesOf = [bps](const auto& values, size_t count) {
                std::vector<uint8_t> out;
                for (size_t i = 0; i < count; ++i) {
                    if (bps == 16) {
                        const uint16_t h = pixtype::floatToHalf(values[i]);
                        out.insert(out.end(), {uint8_t(h), uint8_t(h >> 8)});
                    } else {
                        const auto b = std::bit_cast<std::array<uint8_t, 4>>(values[i]);
                        out.insert(out.end(), b.begin(), b.end());
                    }
                }
                return out;
            };
            const P format = c.shown.size() == 4 ? (bps == 16 ? P::R16G16B16A16_SFLOAT : P::R32G32B32A32_SFLOAT)
                                                 : (bps == 16 ? P::R16G16B16_SFLOAT : P::R32G32B32_SFLOAT);
            SCOPED_TRACE(testing::Message() << "bps " << bps << ", spp " << c.spp << ", extra " << c.firstExtra);
            reader_test::expectDecodes<TiffLoader>(writeTiff(s, bytesOf(stored, c.spp)), 0, format,
                                                   bytesOf(c.shown, c.shown.size()));
        }
    }
}

// A fourth RGB sample the file declares unspecified (ExtraSamples 0) is not
// alpha: the colour shows opaque, on the RGBA interface (8 bits, stored or
// compressed) and on the direct reads (16-bit, signed, float). A file that
// declares no ExtraSamples at all keeps its fourth sample as alpha. Two
// pixels whose fourth samples are nearly transparent.
TEST(TiffLoaderTest, AnUnspecifiedExtraSampleIsNotAlpha) {
    struct Case {
        const char* name;
        uint16_t bps, sampleFormat, compression;
        bool declared;
        P format;
        std::vector<uint8_t> stored, shown;
    };
    const Case cases[] = {
        {"Rgb8", 8, 0, COMPRESSION_NONE, true, P::R8G8B8A8_UNORM,
         {10, 20, 30, 1, 40, 50, 60, 2}, {10, 20, 30, 255, 40, 50, 60, 255}},
        {"Rgb8Deflate", 8, 0, COMPRESSION_ADOBE_DEFLATE, true, P::R8G8B8A8_UNORM,
         {10, 20, 30, 1, 40, 50, 60, 2}, {10, 20, 30, 255, 40, 50, 60, 255}},
        {"Rgb16", 16, 0, COMPRESSION_NONE, true, P::R16G16B16A16_UNORM,
         {1, 10, 2, 20, 3, 30, 1, 0, 4, 40, 5, 50, 6, 60, 2, 0},
         {1, 10, 2, 20, 3, 30, 0xFF, 0xFF, 4, 40, 5, 50, 6, 60, 0xFF, 0xFF}},
        {"Rgb16Signed", 16, SAMPLEFORMAT_INT, COMPRESSION_NONE, true, P::R16G16B16A16_SNORM,
         {1, 10, 2, 0xA0, 3, 30, 1, 0, 4, 40, 5, 50, 6, 60, 2, 0},
         {1, 10, 2, 0xA0, 3, 30, 0xFF, 0x7F, 4, 40, 5, 50, 6, 60, 0xFF, 0x7F}},
        {"Rgb32Float", 32, SAMPLEFORMAT_IEEEFP, COMPRESSION_NONE, true, P::R32G32B32A32_SFLOAT,
         {0, 0, 0x80, 0x3E, 0, 0, 0, 0x3F, 0, 0, 0x40, 0x3F, 0, 0, 0, 0, //
          0, 0, 0x80, 0x3F, 0, 0, 0, 0x3F, 0, 0, 0x80, 0x3E, 0, 0, 0x80, 0x3C},
         {0, 0, 0x80, 0x3E, 0, 0, 0, 0x3F, 0, 0, 0x40, 0x3F, 0, 0, 0x80, 0x3F, //
          0, 0, 0x80, 0x3F, 0, 0, 0, 0x3F, 0, 0, 0x80, 0x3E, 0, 0, 0x80, 0x3F}},
        {"Rgb8Undeclared", 8, 0, COMPRESSION_NONE, false, P::R8G8B8A8_UNORM,
         {10, 20, 30, 255, 40, 50, 60, 0}, {10, 20, 30, 255, 40, 50, 60, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiffSpec s;
        s.width = 2;
        s.height = 1;
        s.spp = 4;
        s.bps = c.bps;
        s.sampleFormat = c.sampleFormat;
        s.compression = c.compression;
        s.extraSample = EXTRASAMPLE_UNSPECIFIED;
        s.declareExtraSamples = c.declared;
        reader_test::expectDecodes<TiffLoader>(writeTiff(s, c.stored), 0, c.format, c.shown);
    }
}

INSTANTIATE_TEST_SUITE_P(TiffLoaderTest, TiffLoaderAlphaTest, testing::ValuesIn(alphaCases()),
                         [](const auto& info) { return alphaCaseName(info.param); });

TEST(TiffLoaderTest, GrayAndPaletteGoThroughRgba) {
    for (const uint16_t photometric : {PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_PALETTE}) {
        TiffSpec s;
        s.spp = 1;
        s.photometric = photometric;
        const std::vector<uint8_t> data = samplesOf(s);
        const auto reader = reader_test::load<TiffLoader>(writeTiff(s, data));
        ASSERT_TRUE(reader);
        ASSERT_EQ(reader->status, ImageLoader::Status::None) << reader->message;
        EXPECT_EQ(formatOf(*reader), P::R8G8B8A8_UNORM);
        const auto got = surfaceBytes(*reader);
        const uint8_t v = data[7];
        const std::vector<uint8_t> expected = photometric == PHOTOMETRIC_MINISBLACK
                                                  ? std::vector<uint8_t>{v, v, v, 255}
                                                  : std::vector<uint8_t>{v, uint8_t(255 - v), uint8_t(v * 7 % 256), 255};
        EXPECT_EQ(std::vector<uint8_t>(got.begin() + 28, got.begin() + 32), expected) << photometric;
    }
}

// Patches the first IFD entry with `tag` to hold `value` (a SHORT or LONG
// held in the entry), in a little-endian classic TIFF.
void patchTag(std::vector<uint8_t>& file, uint16_t tag, uint32_t value) {
    uint32_t ifd;
    std::memcpy(&ifd, file.data() + 4, 4);
    uint16_t count;
    std::memcpy(&count, file.data() + ifd, 2);
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t* entry = file.data() + ifd + 2 + i * 12;
        uint16_t entryTag, entryType;
        std::memcpy(&entryTag, entry, 2);
        std::memcpy(&entryType, entry + 2, 2);
        if (entryTag == tag) {
            std::memcpy(entry + 8, &value, entryType == TIFF_SHORT ? 2 : 4);
            return;
        }
    }
    ADD_FAILURE() << "no tag " << tag;
}

TEST(TiffLoaderTest, ZeroTileSizeFails) {
    for (const uint16_t tag : {TIFFTAG_TILEWIDTH, TIFFTAG_TILELENGTH}) {
        TiffSpec s;
        s.width = s.height = 32;
        s.tileWidth = s.tileHeight = 16;
        std::vector<uint8_t> file = writeTiff(s, samplesOf(s));
        patchTag(file, tag, 0);
        const auto reader = reader_test::load<TiffLoader>(file);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->status, ImageLoader::Status::Failed) << tag;
        EXPECT_TRUE(reader->error == Error::UnknownError || reader->error == Error::FailedToOpenFile) << tag;
    }
}

TEST(TiffLoaderTest, RefusesWidthAboveLimit) {
    TiffSpec s;
    std::vector<uint8_t> file = writeTiff(s, samplesOf(s));
    patchTag(file, TIFFTAG_IMAGEWIDTH, 20000);
    const auto reader = reader_test::load<TiffLoader>(file);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
    EXPECT_EQ(reader->error, Error::DimensionsExceedLimits);
    EXPECT_TRUE(reader->textures.empty());
}

// 42 is TIFF, 43 BigTIFF; the version is in the byte order the first two bytes name.
TEST(TiffLoaderTest, SignatureNeedsVersion42Or43) {
    TiffLoader reader;
    const auto accepts = [&](std::vector<uint8_t> header) {
        std::istringstream stream(std::string(header.begin(), header.end()));
        return reader.canLoad(stream);
    };
    EXPECT_TRUE(accepts({'I', 'I', 42, 0, 8, 0, 0, 0}));
    EXPECT_TRUE(accepts({'I', 'I', 43, 0, 8, 0, 0, 0}));
    EXPECT_TRUE(accepts({'M', 'M', 0, 42, 0, 0, 0, 8}));
    EXPECT_TRUE(accepts({'M', 'M', 0, 43, 0, 8, 0, 0}));
    EXPECT_FALSE(accepts({'I', 'I', 44, 0, 8, 0, 0, 0}));
    EXPECT_FALSE(accepts({'M', 'M', 42, 0, 0, 0, 0, 8}));
    EXPECT_FALSE(accepts({'I', 'I', 0, 43, 8, 0, 0, 0}));
}

TEST(TiffLoaderTest, UnopenableFileFailsAndLogsLibraryMessageAsText) {
    const std::vector<uint8_t> file = {'I', 'I', 42, 0, 0xF0, 0xFF, 0, 0};
    std::string log;
    std::unique_ptr<TiffLoader> reader;
    {
        const LogCapture capture;
        reader = reader_test::load<TiffLoader>(file, 0, L"name{}%s%n.tif");
        log = capture.text();
    }
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
    EXPECT_EQ(reader->error, Error::FailedToOpenFile);
    EXPECT_EQ(reader->message, "name{}%s%n.tif: The file holds 8 bytes, but its first directory lies at byte 65520: "
                               "the file is cut short or its header is damaged.");
    EXPECT_NE(log.find("name{}%s%n.tif"), std::string::npos) << log;
}

// A file cut short before its directory, which the library writes after the
// image data, says so in both byte orders and both offset sizes; a
// directory the file holds but the library cannot read keeps the plain
// refusal.
TEST(TiffLoaderTest, FileCutBeforeItsDirectorySaysSo) {
    for (const bool bigEndian : {false, true}) {
        for (const bool bigTiff : {false, true}) {
            SCOPED_TRACE(testing::Message() << "big-endian " << bigEndian << ", BigTIFF " << bigTiff);
            TiffSpec s;
            s.width = 32;
            s.height = 32;
            s.bigEndian = bigEndian;
            s.bigTiff = bigTiff;
            const std::vector<uint8_t> whole = writeTiff(s, tiff_test::samplesOf(s));
            // half the image data, and all of it: the directory comes after it
            for (const size_t kept : {size_t(32 * 32 * 3 / 2), size_t(32 * 32 * 3 + (bigTiff ? 16 : 8))}) {
                const std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(kept));
                const auto reader = reader_test::load<TiffLoader>(cut, 0, L"cut.tif");
                ASSERT_TRUE(reader);
                EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
                EXPECT_EQ(reader->error, Error::FailedToOpenFile);
                EXPECT_EQ(reader->message.rfind(fmt::format("cut.tif: The file holds {} bytes, but its first "
                                                            "directory lies at byte ",
                                                            kept),
                                                0),
                          0u)
                    << reader->message;
                EXPECT_NE(reader->message.find("cut short"), std::string::npos) << reader->message;
            }
        }
    }
    // the header's directory offset within the file, at bytes that are no directory
    std::vector<uint8_t> damaged = {'I', 'I', 42, 0, 8, 0, 0, 0};
    damaged.resize(64, 0xFF);
    const auto reader = reader_test::load<TiffLoader>(damaged, 0);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
    EXPECT_EQ(reader->message, "Could not open tiff file.");
}



std::atomic<int> otherHandlerCalls{0};
void countOtherHandlerCall(const char*, const char*, va_list) {
    otherHandlerCalls.fetch_add(1);
}

// libtiff's handler is process-wide: the reader installs its own once, so
// later loads (on any worker) never write it again while others may call it.
TEST(TiffLoaderTest, InstallsTheErrorHandlerOnlyOnce) {
    TiffSpec s;
    const std::vector<uint8_t> file = writeTiff(s, samplesOf(s));
    ASSERT_TRUE(reader_test::load<TiffLoader>(file));
    const TIFFErrorHandler readers = TIFFSetErrorHandler(countOtherHandlerCall);
    const std::vector<uint8_t> unopenable = {'I', 'I', 42, 0, 0xF0, 0xFF, 0, 0};
    const auto reader = reader_test::load<TiffLoader>(unopenable);
    const TIFFErrorHandler after = TIFFSetErrorHandler(readers);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->error, Error::FailedToOpenFile);
    EXPECT_EQ(after, countOtherHandlerCall);
    EXPECT_GT(otherHandlerCalls.load(), 0);
}

// A little-endian classic TIFF of one strip of `dataBytes` bytes, float gray
// with one extra sample of `extra`, whose header claims `width` x `height`
// pixels and a strip of `stripBytes` bytes: what a damaged file looks like.
std::vector<uint8_t> claimingTiff(uint32_t width, uint32_t height, uint16_t bps, uint16_t compression,
                                  uint16_t extra, uint32_t stripBytes, size_t dataBytes) {
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const uint32_t dataOffset = 8 + 2 + 11 * 12 + 4;
    const Entry entries[] = {
        {TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, width},
        {TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, height},
        {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 2, uint32_t(bps) | uint32_t(bps) << 16},
        {TIFFTAG_COMPRESSION, TIFF_SHORT, 1, compression},
        {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, 1, PHOTOMETRIC_MINISBLACK},
        {TIFFTAG_STRIPOFFSETS, TIFF_LONG, 1, dataOffset},
        {TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1, 2},
        {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1, height},
        {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 1, stripBytes},
        {TIFFTAG_EXTRASAMPLES, TIFF_SHORT, 1, extra},
        {TIFFTAG_SAMPLEFORMAT, TIFF_SHORT, 2, SAMPLEFORMAT_IEEEFP | SAMPLEFORMAT_IEEEFP << 16},
    };
    std::vector<uint8_t> file = {'I', 'I', 42, 0, 8, 0, 0, 0, uint8_t(std::size(entries)), 0};
    for (const Entry& e : entries) {
        const auto bytes = std::bit_cast<std::array<uint8_t, 12>>(e);
        file.insert(file.end(), bytes.begin(), bytes.end());
    }
    file.insert(file.end(), 4, 0); // no next directory
    EXPECT_EQ(file.size(), dataOffset);
    for (size_t i = 0; i < dataBytes; ++i) {
        file.push_back(uint8_t(i * 37 + 11));
    }
    return file;
}

// A header whose one strip cannot hold what it promises within the file is
// refused at once, before the texture is allocated: a strip past the end of
// the file, an uncompressed strip smaller than its rows, a compressed strip
// too small for its rows at the codec's greatest expansion. The 214-byte
// files claim 16384 x 16384 float gray with alpha (a 4 GiB texture); the
// 8192 x 3323 ones half-float gray with alpha. The library takes a single
// uncompressed strip of the wrong size for one row per strip of the right
// size, which then lies past the end of the file.
TEST(TiffLoaderTest, RefusesAStripThatCannotHoldTheImageBeforeAllocatingIt) {
    struct Case {
        const char* name;
        uint32_t width, height;
        uint16_t bps, compression, extra;
        uint32_t stripBytes;
        Error error;
        std::string message; // its start
    };
    const std::string outside = "Strip 0 of the image lies outside the file: ";
    const std::string tooFew = "Strip 0 of the image holds 68 bytes, too few for the ";
    const Case cases[] = {
        {"StripPastTheEnd", 16384, 16384, 32, COMPRESSION_NONE, EXTRASAMPLE_UNASSALPHA, 0x80000000u,
         Error::NotEnoughData, outside},
        {"StripPastTheEndAssociated", 16384, 16384, 32, COMPRESSION_NONE, EXTRASAMPLE_ASSOCALPHA, 0x80000000u,
         Error::NotEnoughData, outside},
        {"EmptyStrip", 16384, 16384, 32, COMPRESSION_NONE, EXTRASAMPLE_UNASSALPHA, 0, Error::NotEnoughData, outside},
        {"UncompressedStripTooSmall", 16384, 16384, 32, COMPRESSION_NONE, EXTRASAMPLE_UNASSALPHA, 68,
         Error::NotEnoughData, outside},
        {"LzwStripTooSmall", 16384, 16384, 32, COMPRESSION_LZW, EXTRASAMPLE_ASSOCALPHA, 68, Error::InvalidData,
         tooFew + "2147483648 bytes it must give."},
        {"DeflateStripTooSmall", 16384, 16384, 32, COMPRESSION_ADOBE_DEFLATE, EXTRASAMPLE_UNASSALPHA, 68,
         Error::InvalidData, tooFew + "2147483648 bytes it must give."},
        {"PackBitsStripTooSmall", 16384, 16384, 32, COMPRESSION_PACKBITS, EXTRASAMPLE_UNASSALPHA, 68,
         Error::InvalidData, tooFew + "2147483648 bytes it must give."},
        {"LzwStripPastTheEnd", 16384, 16384, 32, COMPRESSION_LZW, EXTRASAMPLE_UNASSALPHA, 69, Error::NotEnoughData,
         outside + "69 bytes at offset 146 of a file of 214 bytes."},
        {"HalfFloatStripPastTheEnd", 8192, 3323, 16, COMPRESSION_NONE, EXTRASAMPLE_UNASSALPHA, 8192u * 3323 * 4,
         Error::NotEnoughData, outside},
        {"HalfFloatDeflateStripTooSmall", 8192, 3323, 16, COMPRESSION_ADOBE_DEFLATE, EXTRASAMPLE_UNASSALPHA, 68,
         Error::InvalidData, tooFew + "108888064 bytes it must give."},
        {"CompressionTheLibraryDoesNotDecode", 16384, 16384, 32, 48, EXTRASAMPLE_UNASSALPHA, 68, Error::InvalidData,
         "The image's compression (scheme 48) is one the TIFF library does not decode."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file =
            claimingTiff(c.width, c.height, c.bps, c.compression, c.extra, c.stripBytes, 68);
        ASSERT_EQ(file.size(), 214u);
        std::unique_ptr<TiffLoader> reader;
        const LargestAllocation largest;
        reader = reader_test::load<TiffLoader>(file, 0, L"/scans/claims.tif");
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
        EXPECT_EQ(reader->error, c.error);
        const std::string named = "claims.tif: " + c.message;
        EXPECT_EQ(reader->message.substr(0, named.size()), named) << reader->message;
        EXPECT_TRUE(reader->textures.empty());
        if (largest.available()) {
            EXPECT_LT(largest.bytes(), size_t(1) << 20);
        }
    }
}

// The same strip, whole, is read: the checks take what a file can hold.
TEST(TiffLoaderTest, ReadsAStripThatHoldsItsRowsExactly) {
    const std::vector<uint8_t> file = claimingTiff(4, 2, 32, COMPRESSION_NONE, EXTRASAMPLE_UNSPECIFIED, 64, 64);
    const auto reader = reader_test::load<TiffLoader>(file);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::None) << reader->message;
    EXPECT_EQ(formatOf(*reader), P::R32G32B32_SFLOAT);
}

TEST(TiffLoaderTest, FailsOnEveryTruncation) {
    TiffSpec direct;
    direct.width = 6;
    direct.height = 4;
    reader_test::expectEveryPrefixFails<TiffLoader>(writeTiff(direct, samplesOf(direct)));
    TiffSpec lzw = direct;
    lzw.compression = COMPRESSION_LZW;
    reader_test::expectEveryPrefixFails<TiffLoader>(writeTiff(lzw, samplesOf(lzw)));
}

// ---- signed samples, orientation, CMYK alpha, tiled gray, BigTIFF ----------

// Signed 8- and 16-bit samples are read directly into the SNORM format of
// their size, whatever the compression, the channel count and the layout:
// the RGBA interface would take them as unsigned.
struct SignedCase {
    uint16_t compression;
    uint16_t spp;
    uint16_t bps;
    bool tiled;
    bool planar;
};

std::string compressionName(uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE:
        return "None";
    case COMPRESSION_LZW:
        return "Lzw";
    case COMPRESSION_ADOBE_DEFLATE:
        return "Deflate";
    case COMPRESSION_PACKBITS:
        return "PackBits";
    case COMPRESSION_ZSTD:
        return "Zstd";
    case COMPRESSION_LZMA:
        return "Lzma";
    case COMPRESSION_JPEG:
        return "Jpeg";
    case COMPRESSION_CCITTFAX3:
        return "Group3";
    case COMPRESSION_CCITTFAX4:
        return "Group4";
    default:
        return "Scheme" + std::to_string(compression);
    }
}

std::vector<SignedCase> signedCases() {
    std::vector<SignedCase> cases;
    for (const uint16_t compression : {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE,
                                       COMPRESSION_PACKBITS, COMPRESSION_ZSTD, COMPRESSION_LZMA}) {
        for (const uint16_t bps : {8, 16}) {
            for (uint16_t spp = 1; spp <= 4; ++spp) {
                cases.push_back({compression, spp, bps, false, false});
            }
        }
        cases.push_back({compression, 3, 16, true, false});
        cases.push_back({compression, 2, 8, false, true});
    }
    return cases;
}

class TiffLoaderSignedTest : public testing::TestWithParam<SignedCase> {};

TEST_P(TiffLoaderSignedTest, ReadsSignedSamplesAsSnorm) {
    const SignedCase& c = GetParam();
    if (!TIFFIsCODECConfigured(c.compression)) {
        GTEST_SKIP() << "this libtiff has no codec " << c.compression;
    }
    TiffSpec s;
    s.width = 21;
    s.height = 19;
    s.spp = c.spp;
    s.bps = c.bps;
    s.sampleFormat = SAMPLEFORMAT_INT;
    s.compression = c.compression;
    s.photometric = c.spp < 3 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
    // A fourth sample declared alpha (not associated) comes out as stored.
    s.extraSample = c.spp == 4 ? EXTRASAMPLE_UNASSALPHA : EXTRASAMPLE_UNSPECIFIED;
    if (c.tiled) {
        s.tileWidth = s.tileHeight = 16;
    }
    if (c.planar) {
        s.planar = PLANARCONFIG_SEPARATE;
    }
    const P formats[2][4] = {{P::R8_SNORM, P::R8G8_SNORM, P::R8G8B8_SNORM, P::R8G8B8A8_SNORM},
                             {P::R16_SNORM, P::R16G16_SNORM, P::R16G16B16_SNORM, P::R16G16B16A16_SNORM}};
    const std::vector<uint8_t> data = samplesOf(s);
    reader_test::expectDecodes<TiffLoader>(writeTiff(s, data), 0, formats[c.bps == 16][c.spp - 1], data);
}

INSTANTIATE_TEST_SUITE_P(TiffLoaderTest, TiffLoaderSignedTest, testing::ValuesIn(signedCases()),
                         [](const auto& info) {
                             const SignedCase& c = info.param;
                             return compressionName(c.compression) + std::to_string(c.bps) + "Bit" +
                                    std::to_string(c.spp) + "Channels" + (c.tiled ? "Tiled" : "") +
                                    (c.planar ? "Planar" : "");
                         });

// The values of the report: -2149 and 1071 in a Deflate 16-bit gray file
// come out as those codes of R16_SNORM, negative ones negative.
TEST(TiffLoaderTest, ReadsNegativeSixteenBitGrayCompressedWithDeflate) {
    TiffSpec s;
    s.width = 2;
    s.height = 1;
    s.spp = 1;
    s.bps = 16;
    s.sampleFormat = SAMPLEFORMAT_INT;
    s.photometric = PHOTOMETRIC_MINISBLACK;
    s.compression = COMPRESSION_ADOBE_DEFLATE;
    const int16_t values[2] = {-2149, 1071};
    std::vector<uint8_t> data(4);
    std::memcpy(data.data(), values, 4);
    const auto reader = reader_test::load<TiffLoader>(writeTiff(s, data));
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->status, ImageLoader::Status::None) << reader->message;
    ASSERT_EQ(formatOf(*reader), P::R16_SNORM);
    const std::vector<uint8_t> got = surfaceBytes(*reader);
    ASSERT_GE(got.size(), 4u);
    int16_t read[2];
    std::memcpy(read, got.data(), 4);
    EXPECT_EQ(read[0], -2149);
    EXPECT_EQ(read[1], 1071);
}

// Where the stored row r and column c of a file of `storedWidth` x
// `storedHeight` pixels are shown, for Orientation 1 to 8 (TIFF 6.0 section
// 8: which side of the picture the first row and the first column are on).
struct Place {
    uint32_t x, y;
};

Place shownPlace(uint16_t orientation, uint32_t r, uint32_t c, uint32_t storedWidth, uint32_t storedHeight) {
    const uint32_t lastRow = storedHeight - 1, lastColumn = storedWidth - 1;
    switch (orientation) {
    case ORIENTATION_TOPRIGHT: // first row at the top, first column at the right
        return {lastColumn - c, r};
    case ORIENTATION_BOTRIGHT:
        return {lastColumn - c, lastRow - r};
    case ORIENTATION_BOTLEFT:
        return {c, lastRow - r};
    case ORIENTATION_LEFTTOP: // first row at the left, first column at the top
        return {r, c};
    case ORIENTATION_RIGHTTOP:
        return {lastRow - r, c};
    case ORIENTATION_RIGHTBOT:
        return {lastRow - r, lastColumn - c};
    case ORIENTATION_LEFTBOT:
        return {r, lastColumn - c};
    default:
        return {c, r};
    }
}

// The samples to store so that `picture` (width x height pixels of
// `pixelBytes`) is shown upright under `orientation`.
std::vector<uint8_t> storedFor(const std::vector<uint8_t>& picture, uint32_t width, uint32_t height, size_t pixelBytes,
                               uint16_t orientation) {
    const bool transposed = orientation >= ORIENTATION_LEFTTOP;
    const uint32_t storedWidth = transposed ? height : width, storedHeight = transposed ? width : height;
    std::vector<uint8_t> stored(picture.size());
    for (uint32_t r = 0; r < storedHeight; ++r) {
        for (uint32_t c = 0; c < storedWidth; ++c) {
            const Place at = shownPlace(orientation, r, c, storedWidth, storedHeight);
            std::memcpy(stored.data() + (size_t(r) * storedWidth + c) * pixelBytes,
                        picture.data() + (size_t(at.y) * width + at.x) * pixelBytes, pixelBytes);
        }
    }
    return stored;
}

// One picture stored eight ways reads the same, on the direct path
// (uncompressed RGB, signed gray, float RGB) and through the RGBA interface
// (LZW strips, LZW tiles cut at the edges, bilevel Group 4).
struct OrientationCase {
    const char* name;
    TiffSpec spec; // width, height, samples and compression of the picture
    P format;
};

class TiffLoaderOrientationTest : public testing::TestWithParam<OrientationCase> {};

TEST_P(TiffLoaderOrientationTest, EveryOrientationShowsTheSamePicture) {
    const OrientationCase& c = GetParam();
    const std::vector<uint8_t> picture = samplesOf(c.spec);
    const size_t pixelBytes = picture.size() / (size_t(c.spec.width) * c.spec.height);
    std::vector<uint8_t> upright;
    for (uint16_t orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(testing::Message() << "Orientation " << orientation);
        TiffSpec s = c.spec;
        s.orientation = orientation;
        if (orientation >= ORIENTATION_LEFTTOP) {
            std::swap(s.width, s.height);
        }
        const auto reader = reader_test::load<TiffLoader>(
            writeTiff(s, storedFor(picture, c.spec.width, c.spec.height, pixelBytes, orientation)));
        ASSERT_TRUE(reader);
        ASSERT_EQ(reader->status, ImageLoader::Status::None) << reader->message;
        ASSERT_EQ(formatOf(*reader), c.format);
        const hostimg::TextureParams& p = reader->textures[0].texture.storage()->params;
        EXPECT_EQ(p.width, c.spec.width);
        EXPECT_EQ(p.height, c.spec.height);
        if (orientation == 1) {
            upright = surfaceBytes(*reader);
        } else {
            EXPECT_EQ(surfaceBytes(*reader), upright);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    TiffLoaderTest, TiffLoaderOrientationTest,
    testing::Values(
        OrientationCase{"DirectRgb8", spec([](TiffSpec& s) { s.width = 7; s.height = 4; }), P::R8G8B8_UNORM},
        OrientationCase{"DirectSignedGray16",
                        spec([](TiffSpec& s) {
                            s.width = 6; s.height = 5; s.spp = 1; s.bps = 16;
                            s.photometric = PHOTOMETRIC_MINISBLACK; s.sampleFormat = SAMPLEFORMAT_INT;
                            s.compression = COMPRESSION_ADOBE_DEFLATE;
                        }),
                        P::R16_SNORM},
        OrientationCase{"DirectFloatGrayTiles", floats(1, [](TiffSpec& s) {
                            s.width = 40; s.height = 20; s.tileWidth = s.tileHeight = 16;
                        }),
                        P::R32G32B32_SFLOAT},
        OrientationCase{"RgbaLzwStrips", spec([](TiffSpec& s) { s.width = 7; s.height = 4; s.compression = COMPRESSION_LZW; }),
                        P::R8G8B8A8_UNORM},
        OrientationCase{"RgbaLzwTiles", spec([](TiffSpec& s) {
                            s.width = 40; s.height = 36; s.tileWidth = s.tileHeight = 16;
                            s.compression = COMPRESSION_LZW;
                        }),
                        P::R8G8B8A8_UNORM},
        OrientationCase{"RgbaGray8", spec([](TiffSpec& s) {
                            s.width = 9; s.height = 2; s.spp = 1; s.photometric = PHOTOMETRIC_MINISBLACK;
                        }),
                        P::R8G8B8A8_UNORM}),
    [](const auto& info) { return std::string(info.param.name); });

// Orientation 6, what cameras write for portraits: the first stored row is
// the picture's right column, read top to bottom. A 3 x 2 stored file shows
// 2 x 3.
TEST(TiffLoaderTest, RightTopTurnsTheStoredRowsIntoColumnsFromTheRight) {
    TiffSpec s;
    s.width = 3;
    s.height = 2;
    s.spp = 1;
    s.photometric = PHOTOMETRIC_MINISBLACK;
    s.orientation = ORIENTATION_RIGHTTOP;
    // Stored rows {1 2 3} and {4 5 6}: the picture is 4 1 / 5 2 / 6 3.
    const auto reader = reader_test::load<TiffLoader>(writeTiff(s, {1, 2, 3, 4, 5, 6}));
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->status, ImageLoader::Status::None) << reader->message;
    const hostimg::TextureParams& p = reader->textures[0].texture.storage()->params;
    ASSERT_EQ(p.width, 2u);
    ASSERT_EQ(p.height, 3u);
    std::vector<uint8_t> red;
    const std::vector<uint8_t> texels = surfaceBytes(*reader);
    for (size_t i = 0; i < 6; ++i) {
        red.push_back(texels[4 * i]);
    }
    EXPECT_EQ(red, (std::vector<uint8_t>{4, 1, 5, 2, 6, 3}));
}

// Five samples, the fifth unassociated alpha: colour through the RGBA
// interface, alpha as stored, in strips and tiles.
TEST(TiffLoaderTest, CmykWithAlphaKeepsItsAlpha) {
    struct Case {
        uint16_t compression;
        bool tiled;
    };
    const Case cases[] = {{COMPRESSION_NONE, false}, {COMPRESSION_LZW, false}, {COMPRESSION_ADOBE_DEFLATE, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "compression " << c.compression << (c.tiled ? " tiled" : ""));
        TiffSpec s;
        s.width = 20;
        s.height = 18;
        s.spp = 5;
        s.photometric = PHOTOMETRIC_SEPARATED;
        s.compression = c.compression;
        if (c.tiled) {
            s.tileWidth = s.tileHeight = 16;
        }
        std::vector<uint8_t> data(size_t(s.width) * s.height * 5);
        std::vector<uint8_t> expected;
        for (size_t i = 0; i < size_t(s.width) * s.height; ++i) {
            const uint8_t cmyka[5] = {uint8_t(i * 3), uint8_t(255 - i), 0, uint8_t(i % 7 * 20), uint8_t(i * 11 + 5)};
            std::memcpy(data.data() + 5 * i, cmyka, 5);
            // libtiff's CMYK conversion: each ink darkens its channel, K all three.
            const uint32_t k = 255 - cmyka[3];
            expected.insert(expected.end(), {uint8_t(k * (255 - cmyka[0]) / 255), uint8_t(k * (255 - cmyka[1]) / 255),
                                             uint8_t(k * (255 - cmyka[2]) / 255), cmyka[4]});
        }
        reader_test::expectDecodes<TiffLoader>(writeTiff(s, data), 0, P::R8G8B8A8_UNORM, expected);
    }
}

// A bilevel (1-bit, white is 0) picture of `width` x `height` pixels, rows
// packed to whole bytes, in strips of `rowsPerStrip` rows or in tiles of
// `tile` x `tile` pixels, written through libtiff.
std::vector<uint8_t> bilevelTiff(uint32_t width, uint32_t height, const std::vector<uint8_t>& packedRows,
                                 uint16_t compression, uint32_t rowsPerStrip, uint32_t tile = 0,
                                 uint16_t orientation = ORIENTATION_TOPLEFT) {
    const std::filesystem::path path = tiff_test::tempPath("bilevel.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "wl");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
    const size_t rowBytes = (width + 7) / 8;
    if (tile != 0) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
        std::vector<uint8_t> buffer(size_t(TIFFTileSize(tif)));
        const size_t tileRowBytes = tile / 8;
        for (uint32_t y = 0; y < height; y += tile) {
            for (uint32_t x = 0; x < width; x += tile) {
                std::fill(buffer.begin(), buffer.end(), 0);
                for (uint32_t ty = 0; ty < tile && y + ty < height; ++ty) {
                    const size_t bytes = std::min(tileRowBytes, rowBytes - x / 8);
                    std::memcpy(buffer.data() + ty * tileRowBytes, packedRows.data() + (y + ty) * rowBytes + x / 8,
                                bytes);
                }
                TIFFWriteTile(tif, buffer.data(), x, y, 0, 0);
            }
        }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        for (uint32_t y = 0; y < height; ++y) {
            std::vector<uint8_t> row(packedRows.begin() + std::ptrdiff_t(y * rowBytes),
                                     packedRows.begin() + std::ptrdiff_t((y + 1) * rowBytes));
            TIFFWriteScanline(tif, row.data(), y, 0);
        }
    }
    TIFFClose(tif);
    std::vector<uint8_t> bytes = reader_test::fileBytes(path);
    std::filesystem::remove(path);
    return bytes;
}

// Tiled gray of 8 and 16 bits and tiled bilevel images read as their strip
// twins do (libtiff 4.5 refuses an uncompressed tile it reads from a stream
// whose buffer it rounded up to 1 KiB: "Invalid tile byte count").
TEST(TiffLoaderTest, ReadsTiledGrayAsItsStripTwin) {
    for (const uint16_t bps : {8, 16}) {
        for (const uint16_t compression : {COMPRESSION_NONE, COMPRESSION_LZW}) {
            SCOPED_TRACE(testing::Message() << bps << " bits, compression " << compression);
            TiffSpec s;
            s.width = 40;
            s.height = 20;
            s.spp = 1;
            s.bps = bps;
            s.photometric = PHOTOMETRIC_MINISBLACK;
            s.compression = compression;
            const std::vector<uint8_t> data = samplesOf(s);
            const auto strips = reader_test::load<TiffLoader>(writeTiff(s, data));
            s.tileWidth = s.tileHeight = 16;
            const auto tiles = reader_test::load<TiffLoader>(writeTiff(s, data));
            ASSERT_TRUE(strips && tiles);
            ASSERT_EQ(strips->status, ImageLoader::Status::None) << strips->message;
            ASSERT_EQ(tiles->status, ImageLoader::Status::None) << tiles->message;
            EXPECT_EQ(formatOf(*tiles), P::R8G8B8A8_UNORM);
            EXPECT_EQ(surfaceBytes(*tiles), surfaceBytes(*strips));
        }
    }
    std::vector<uint8_t> packed(5 * 20);
    for (size_t i = 0; i < packed.size(); ++i) {
        packed[i] = uint8_t(i * 37 + 1);
    }
    const auto strips = reader_test::load<TiffLoader>(bilevelTiff(40, 20, packed, COMPRESSION_NONE, 20));
    const auto tiles = reader_test::load<TiffLoader>(bilevelTiff(40, 20, packed, COMPRESSION_NONE, 0, 16));
    ASSERT_TRUE(strips && tiles);
    ASSERT_EQ(strips->status, ImageLoader::Status::None) << strips->message;
    ASSERT_EQ(tiles->status, ImageLoader::Status::None) << tiles->message;
    EXPECT_EQ(surfaceBytes(*tiles), surfaceBytes(*strips));
}

// 16-bit gray with one alpha sample keeps its 16 bits and its alpha in every
// layout, as the 8-bit twin keeps its alpha: gray in red, green and blue,
// alpha straight (associated alpha divided out), read from a file on disk.
struct Gray16AlphaCase {
    uint16_t extraSample, planar, compression, photometric;
    bool tiled, bigEndian;
};

std::string gray16AlphaCaseName(const Gray16AlphaCase& c) {
    return std::string(c.extraSample == EXTRASAMPLE_ASSOCALPHA ? "Associated" : "Unassociated") +
           (c.planar == PLANARCONFIG_SEPARATE ? "Planar" : "Chunky") + (c.tiled ? "Tiles" : "Strips") +
           (c.compression == COMPRESSION_LZW ? "Lzw" : "Uncompressed") +
           (c.photometric == PHOTOMETRIC_MINISWHITE ? "WhiteIsZero" : "") + (c.bigEndian ? "BigEndian" : "");
}

std::vector<Gray16AlphaCase> gray16AlphaCases() {
    std::vector<Gray16AlphaCase> cases;
    for (const uint16_t extra : {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_ASSOCALPHA}) {
        for (const uint16_t planar : {PLANARCONFIG_CONTIG, PLANARCONFIG_SEPARATE}) {
            for (const bool tiled : {false, true}) {
                for (const bool big : {false, true}) {
                    cases.push_back({extra, planar, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, tiled, big});
                }
            }
        }
        cases.push_back({extra, PLANARCONFIG_CONTIG, COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, false, false});
        cases.push_back({extra, PLANARCONFIG_CONTIG, COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, true, true});
        cases.push_back({extra, PLANARCONFIG_CONTIG, COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE, false, false});
    }
    return cases;
}

class TiffLoaderGray16AlphaTest : public testing::TestWithParam<Gray16AlphaCase> {};

TEST_P(TiffLoaderGray16AlphaTest, KeepsSixteenBitsAndAlpha) {
    const Gray16AlphaCase& c = GetParam();
    TiffSpec s;
    s.width = 40;
    s.height = 20;
    s.spp = 2;
    s.bps = 16;
    s.photometric = c.photometric;
    s.planar = c.planar;
    s.compression = c.compression;
    s.extraSample = c.extraSample;
    s.bigEndian = c.bigEndian;
    if (c.tiled) {
        s.tileWidth = s.tileHeight = 16;
    }
    // Gray and alpha over the whole 16-bit range, gray never above alpha
    // (one texel of alpha 0), little-endian as the texels hold them.
    std::vector<uint8_t> data;
    std::vector<uint8_t> expected;
    const auto put = [](std::vector<uint8_t>& out, uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    for (uint32_t i = 0; i < s.width * s.height; ++i) {
        const uint32_t alpha = i == 7 ? 0 : 65535 - (i * 97) % 30000;
        const uint32_t gray = (i * 2579) % (alpha + 1);
        put(data, gray);
        put(data, alpha);
        // White-is-zero gray is turned over first, as the 8-bit twin's is.
        uint32_t shown = c.photometric == PHOTOMETRIC_MINISWHITE ? 65535 - gray : gray;
        if (c.extraSample == EXTRASAMPLE_ASSOCALPHA && alpha != 0) {
            shown = std::min<uint32_t>(65535, uint32_t(std::lround(double(shown) / double(alpha) * 65535.0)));
        }
        for (int channel = 0; channel < 3; ++channel) {
            put(expected, shown);
        }
        put(expected, alpha);
    }
    const auto reader = loadFromDisk(writeTiff(s, data));
    ASSERT_TRUE(reader);
    ASSERT_NE(reader->status, ImageLoader::Status::Failed) << reader->message;
    EXPECT_EQ(formatOf(*reader), P::R16G16B16A16_UNORM);
    const std::vector<uint8_t> got = surfaceBytes(*reader);
    ASSERT_EQ(got.size(), expected.size());
    size_t wrong = 0;
    for (size_t i = 0; i < got.size(); i += 2) {
        const int g = got[i] | got[i + 1] << 8, e = expected[i] | expected[i + 1] << 8;
        wrong += std::abs(g - e) > 1;
    }
    EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(TiffLoaderTest, TiffLoaderGray16AlphaTest, testing::ValuesIn(gray16AlphaCases()),
                         [](const auto& info) { return gray16AlphaCaseName(info.param); });

// Tiled gray and palette images read from a file on disk give the picture of
// their strip twins, with either FillOrder (a tool that tiles a strip file
// keeps the strip file's), for tiles whose byte count is not a multiple of
// 1 KiB and for those that are, images the tiles cover exactly or cut, both
// byte orders, 8 and 16 bits, uncompressed and LZW.
TEST(TiffLoaderTest, ReadsTiledGrayFromDiskAsItsStripTwin) {
    struct Size {
        uint32_t width, height, tileWidth, tileHeight;
    };
    struct Kind {
        uint16_t bps, photometric;
    };
    struct Case {
        Size size;
        Kind kind;
        uint16_t compression, fillOrder;
        bool bigEndian;
    };
    std::vector<Case> cases;
    for (const Size size : {Size{64, 64, 16, 16}, Size{40, 20, 16, 16}, Size{64, 64, 32, 32}, Size{50, 70, 48, 16},
                            Size{16, 16, 16, 16}, Size{100, 30, 16, 64}}) {
        for (const Kind kind : {Kind{8, PHOTOMETRIC_MINISBLACK}, Kind{16, PHOTOMETRIC_MINISBLACK},
                                Kind{8, PHOTOMETRIC_MINISWHITE}, Kind{8, PHOTOMETRIC_PALETTE}}) {
            for (const uint16_t compression : {COMPRESSION_NONE, COMPRESSION_LZW}) {
                for (const uint16_t fillOrder : {FILLORDER_MSB2LSB, FILLORDER_LSB2MSB}) {
                    for (const bool big : {false, true}) {
                        cases.push_back({size, kind, compression, fillOrder, big});
                    }
                }
            }
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width << "x" << c.size.height << " in " << c.size.tileWidth << "x"
                                        << c.size.tileHeight << " tiles, " << c.kind.bps << " bits, photometric "
                                        << c.kind.photometric << ", compression " << c.compression << ", FillOrder "
                                        << c.fillOrder << (c.bigEndian ? ", MM" : ", II"));
        TiffSpec s;
        s.width = c.size.width;
        s.height = c.size.height;
        s.spp = 1;
        s.bps = c.kind.bps;
        s.photometric = c.kind.photometric;
        s.compression = c.compression;
        s.fillOrder = c.fillOrder;
        s.bigEndian = c.bigEndian;
        const std::vector<uint8_t> data = samplesOf(s);
        const auto strips = loadFromDisk(writeTiff(s, data));
        s.tileWidth = c.size.tileWidth;
        s.tileHeight = c.size.tileHeight;
        const auto tiles = loadFromDisk(writeTiff(s, data));
        ASSERT_TRUE(strips && tiles);
        ASSERT_NE(strips->status, ImageLoader::Status::Failed) << strips->message;
        ASSERT_NE(tiles->status, ImageLoader::Status::Failed) << tiles->message;
        EXPECT_EQ(formatOf(*tiles), formatOf(*strips));
        EXPECT_EQ(surfaceBytes(*tiles), surfaceBytes(*strips));
    }
}

// Data that ends before the image does is a partial read: an image of
// eight LZW strips whose last strip's codes end at once (a clear code, then
// the end code) fails with missing data, and the viewer shows the rows before
// it as the whole file shows them, through the RGBA interface, the direct
// read, and a turned image.
TEST(TiffLoaderTest, DataEndingInALaterStripIsAPartialRead) {
    struct Case {
        const char* name;
        uint16_t bps, spp, photometric, sampleFormat, orientation;
    };
    for (const Case c : {Case{"gray8", 8, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, 0},
                         Case{"float", 32, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP, 0},
                         Case{"gray16alpha", 16, 2, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, 0},
                         Case{"rgbRightTop", 8, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, ORIENTATION_RIGHTTOP}}) {
        SCOPED_TRACE(c.name);
        TiffSpec s;
        s.width = 24;
        s.height = 64;
        s.rowsPerStrip = 8;
        s.bps = c.bps;
        s.spp = c.spp;
        s.photometric = c.photometric;
        s.sampleFormat = c.sampleFormat;
        s.orientation = c.orientation;
        s.compression = COMPRESSION_LZW;
        std::vector<uint8_t> file = writeTiff(s, samplesOf(s));
        const auto whole = reader_test::load<TiffLoader>(file);
        ASSERT_TRUE(whole);
        ASSERT_EQ(whole->status, ImageLoader::Status::None) << whole->message;
        // The last strip's place, as the library reads it.
        const std::filesystem::path path = tiff_test::tempPath("cut.tif");
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        }
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        ASSERT_TRUE(tif);
        const uint64_t offset = TIFFGetStrileOffset(tif, 7);
        ASSERT_GE(TIFFGetStrileByteCount(tif, 7), 3u);
        TIFFClose(tif);
        std::filesystem::remove(path);
        // Nine-bit codes 256 and 257, first bit first.
        std::copy_n(std::array<uint8_t, 3>{0x80, 0x40, 0x40}.begin(), 3, file.begin() + std::ptrdiff_t(offset));
        const auto cut = loadFromDisk(file);
        ASSERT_TRUE(cut);
        EXPECT_EQ(cut->status, ImageLoader::Status::Failed);
        EXPECT_EQ(cut->error, Error::NotEnoughData) << cut->message;
        EXPECT_NE(cut->message.find("Not enough data"), std::string::npos) << cut->message;
        ASSERT_TRUE(cut->hasShownResult());
        ASSERT_EQ(formatOf(*cut), formatOf(*whole));
        const std::vector<uint8_t> got = surfaceBytes(*cut), expected = surfaceBytes(*whole);
        ASSERT_EQ(got.size(), expected.size());
        // The texels of the stored rows 0 to 55, where the reader shows them.
        const size_t texelBytes = got.size() / (size_t(s.width) * s.height);
        const bool turnedImage = c.orientation == ORIENTATION_RIGHTTOP;
        const uint32_t shownWidth = turnedImage ? s.height : s.width;
        size_t wrong = 0;
        for (uint32_t row = 0; row < 56; ++row) {
            for (uint32_t column = 0; column < s.width; ++column) {
                // Right-top: stored row r is shown column H - 1 - r, stored column c shown row c.
                const uint32_t x = turnedImage ? s.height - 1 - row : column;
                const uint32_t y = turnedImage ? column : row;
                const size_t at = (size_t(y) * shownWidth + x) * texelBytes;
                wrong += !std::equal(got.begin() + std::ptrdiff_t(at), got.begin() + std::ptrdiff_t(at + texelBytes),
                                     expected.begin() + std::ptrdiff_t(at));
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// A bilevel Group 4 picture stored eight ways reads the same, as a fax or
// scan with an Orientation tag should.
TEST(TiffLoaderTest, EveryOrientationOfAGroup4PageShowsTheSamePicture) {
    const uint32_t width = 13, height = 6;
    std::vector<uint8_t> picture(size_t(width) * height); // one byte per pixel, 0 or 1
    for (size_t i = 0; i < picture.size(); ++i) {
        picture[i] = uint8_t((i * 7 + i / 5) % 3 == 0);
    }
    std::vector<uint8_t> upright;
    for (uint16_t orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(testing::Message() << "Orientation " << orientation);
        const bool transposed = orientation >= ORIENTATION_LEFTTOP;
        const uint32_t storedWidth = transposed ? height : width, storedHeight = transposed ? width : height;
        const std::vector<uint8_t> stored = storedFor(picture, width, height, 1, orientation);
        const size_t rowBytes = (storedWidth + 7) / 8;
        std::vector<uint8_t> packed(rowBytes * storedHeight);
        for (uint32_t y = 0; y < storedHeight; ++y) {
            for (uint32_t x = 0; x < storedWidth; ++x) {
                packed[y * rowBytes + x / 8] |= uint8_t(stored[size_t(y) * storedWidth + x] << (7 - x % 8));
            }
        }
        const auto reader = reader_test::load<TiffLoader>(
            bilevelTiff(storedWidth, storedHeight, packed, COMPRESSION_CCITTFAX4, storedHeight, 0, orientation));
        ASSERT_TRUE(reader);
        ASSERT_EQ(reader->status, ImageLoader::Status::None) << reader->message;
        const hostimg::TextureParams& p = reader->textures[0].texture.storage()->params;
        EXPECT_EQ(p.width, width);
        EXPECT_EQ(p.height, height);
        if (orientation == 1) {
            upright = surfaceBytes(*reader);
        } else {
            EXPECT_EQ(surfaceBytes(*reader), upright);
        }
    }
}

// BigTIFF (version 43) reads as TIFF does, in either byte order, in strips
// and tiles, directly and through the RGBA interface.
TEST(TiffLoaderTest, ReadsBigTiffAsTiff) {
    for (const bool bigEndian : {false, true}) {
        for (const bool tiled : {false, true}) {
            for (const uint16_t compression : {COMPRESSION_NONE, COMPRESSION_LZW}) {
                SCOPED_TRACE(testing::Message() << (bigEndian ? "MM" : "II") << (tiled ? " tiles" : " strips")
                                                << " compression " << compression);
                TiffSpec s;
                s.width = 40;
                s.height = 20;
                s.bps = 16;
                s.compression = compression;
                s.bigEndian = bigEndian;
                if (tiled) {
                    s.tileWidth = s.tileHeight = 16;
                }
                const std::vector<uint8_t> data = samplesOf(s);
                const auto classic = reader_test::load<TiffLoader>(writeTiff(s, data));
                s.bigTiff = true;
                const std::vector<uint8_t> file = writeTiff(s, data);
                ASSERT_EQ(file[bigEndian ? 3 : 2], 43);
                const auto big = reader_test::load<TiffLoader>(file);
                ASSERT_TRUE(classic && big);
                ASSERT_EQ(classic->status, ImageLoader::Status::None) << classic->message;
                ASSERT_EQ(big->status, ImageLoader::Status::None) << big->message;
                EXPECT_EQ(formatOf(*big), formatOf(*classic));
                EXPECT_EQ(surfaceBytes(*big), surfaceBytes(*classic));
            }
        }
    }
}

// Kinds of TIFF image the reader does not read on purpose are refused before
// a texture is made, in plain words, after the file's name.
TEST(TiffLoaderTest, RefusesKindsItDoesNotReadInPlainWords) {
    struct Case {
        const char* name;
        TiffSpec spec;
        std::string message;
    };
    const auto gray = [](uint16_t bps, uint16_t format) {
        return spec([=](TiffSpec& s) {
            s.spp = 1;
            s.bps = bps;
            s.sampleFormat = format;
            s.photometric = PHOTOMETRIC_MINISBLACK;
        });
    };
    const Case cases[] = {
        {"Gray12", gray(12, 0), "TIFF samples of 12 bits are not read."},
        {"Gray24", gray(24, 0), "TIFF samples of 24 bits are not read."},
        {"Gray32Integer", gray(32, SAMPLEFORMAT_UINT), "TIFF samples of 32-bit integers are not read."},
        {"Gray32Signed", gray(32, SAMPLEFORMAT_INT), "TIFF samples of 32-bit integers are not read."},
        {"Gray64Float", gray(64, SAMPLEFORMAT_IEEEFP), "TIFF samples of 64-bit floats are not read."},
        {"Rgb12", spec([](TiffSpec& s) { s.bps = 12; s.width = 8; }), "TIFF samples of 12 bits are not read."},
        {"Rgb4", spec([](TiffSpec& s) { s.bps = 4; s.width = 8; }), "TIFF RGB images of 4-bit samples are not read."},
        {"Rgb2", spec([](TiffSpec& s) { s.bps = 2; s.width = 8; }), "TIFF RGB images of 2-bit samples are not read."},
        {"Palette16", spec([](TiffSpec& s) { s.spp = 1; s.bps = 16; s.photometric = PHOTOMETRIC_PALETTE; }),
         "TIFF palette images of 16-bit indices are not read."},
        {"Cmyk16", spec([](TiffSpec& s) {
             s.spp = 4; s.bps = 16; s.photometric = PHOTOMETRIC_SEPARATED; s.compression = COMPRESSION_ADOBE_DEFLATE;
         }),
         "TIFF CMYK images of 16-bit samples are not read."},
        {"CmykWithAlphaInPlanes", spec([](TiffSpec& s) {
             s.spp = 5; s.photometric = PHOTOMETRIC_SEPARATED; s.planar = PLANARCONFIG_SEPARATE;
         }),
         "TIFF CMYK images with extra samples in separate planes are not read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t bytes = size_t(c.spec.width) * c.spec.height * c.spec.spp * c.spec.bps / 8 + 64;
        const std::vector<uint8_t> file = writeTiff(c.spec, std::vector<uint8_t>(bytes, 0x5A));
        const auto reader = reader_test::load<TiffLoader>(file, 0, L"/some/folder/scan 7.tif");
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
        EXPECT_EQ(reader->error, Error::UnsupportedFeature);
        EXPECT_EQ(reader->message, "scan 7.tif: " + c.message);
        EXPECT_TRUE(reader->textures.empty());
    }
}

// Separate planes of YCbCr whose chroma planes are subsampled `h` x `v`
// (uncompressed, 16 x 16, each plane one strip of its own extent): libtiff's
// RGBA interface does not put such planes together.
std::vector<uint8_t> planarYcbcr(uint16_t h, uint16_t v) {
    const std::filesystem::path path = tiff_test::tempPath("ycbcr.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 16u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
    TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, h, v);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16u);
    for (uint32_t plane = 0; plane < 3; ++plane) {
        std::vector<uint8_t> strip(plane == 0 ? 256u : (16u / h) * (16u / v), uint8_t(plane == 0 ? 200 : 128));
        TIFFWriteRawStrip(tif, plane, strip.data(), tmsize_t(strip.size()));
    }
    TIFFClose(tif);
    std::vector<uint8_t> file = reader_test::fileBytes(path);
    std::filesystem::remove(path);
    return file;
}

// Intact files of kinds the reader does not read, opened from disk: refused
// in plain words, after the file's name, never as damaged data nor in the
// library's words.
TEST(TiffLoaderTest, RefusesMoreKindsItDoesNotReadInPlainWordsFromDisk) {
    const auto cieLab = [](uint16_t spp, uint16_t bps) {
        TiffSpec s;
        s.width = 8;
        s.height = 4;
        s.spp = spp;
        s.bps = bps;
        s.photometric = PHOTOMETRIC_CIELAB;
        return writeTiff(s, std::vector<uint8_t>(size_t(8) * 4 * spp * bps / 8, 0x40));
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::string message;
    };
    const Case cases[] = {
        {"YCbCrPlanes2x2", planarYcbcr(2, 2), "TIFF YCbCr images with chroma subsampled 2x2 in separate planes are not read."},
        {"YCbCrPlanes2x1", planarYcbcr(2, 1), "TIFF YCbCr images with chroma subsampled 2x1 in separate planes are not read."},
        {"YCbCrPlanes4x4", planarYcbcr(4, 4), "TIFF YCbCr images with chroma subsampled 4x4 in separate planes are not read."},
        {"CieLabWithAlpha", cieLab(4, 8),
         "TIFF CIELab images with extra samples (alpha) are not read; this one has 4 samples a pixel."},
        {"CieLab16", cieLab(3, 16), "TIFF CIELab images are read with three 8-bit samples only; this one has 3 of 16 bits."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reader = tiff_test::loadFromDisk(c.file);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
        EXPECT_EQ(reader->error, Error::UnsupportedFeature) << reader->message;
        EXPECT_TRUE(reader->message.ends_with("disk.tif: " + c.message)) << reader->message;
        EXPECT_TRUE(reader->textures.empty());
    }
}

// Planes of YCbCr whose chroma is not subsampled are still read.
TEST(TiffLoaderTest, ReadsYCbCrPlanesOfFullChroma) {
    const auto reader = tiff_test::loadFromDisk(planarYcbcr(1, 1));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::Loaded) << reader->message;
}

// A little-endian TIFF of one 4 x 4 gray strip whose first directory holds
// `entries` (tag, type, count, value field) besides StripOffsets and
// StripByteCounts, the pixel data after it.
std::vector<uint8_t> directoryFile(std::vector<std::array<uint32_t, 4>> entries) {
    const auto put16 = [](std::vector<uint8_t>& out, uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    const auto put32 = [](std::vector<uint8_t>& out, uint32_t v) {
        out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    };
    const uint32_t dataAt = uint32_t(8 + 2 + 12 * (entries.size() + 2) + 4);
    entries.push_back({273, 4, 1, dataAt});
    entries.push_back({279, 4, 1, 16});
    std::sort(entries.begin(), entries.end());
    std::vector<uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    put16(out, uint32_t(entries.size()));
    for (const auto& [tag, type, count, value] : entries) {
        put16(out, tag);
        put16(out, type);
        put32(out, count);
        put32(out, value);
    }
    put32(out, 0);
    out.resize(out.size() + 16, 0x80);
    return out;
}

// Files the library cannot open say what is wrong with them: an image of
// zero width or height, and a tag whose values lie past the end of the file.
TEST(TiffLoaderTest, SaysWhyTheDirectoryCannotBeRead) {
    const auto gray = [](uint32_t width, uint32_t height, std::vector<std::array<uint32_t, 4>> more = {}) {
        std::vector<std::array<uint32_t, 4>> entries = {
            {256, 4, 1, width}, {257, 3, 1, height}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1},
            {277, 3, 1, 1},     {278, 4, 1, 4}};
        entries.insert(entries.end(), more.begin(), more.end());
        return directoryFile(entries);
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        Error error;
        std::string message;
    };
    const Case cases[] = {
        {"ZeroWidth", gray(0, 4), Error::InvalidData, "Image size of 0 x 4 pixels is empty."},
        {"ZeroHeight", gray(4, 0), Error::InvalidData, "Image size of 4 x 0 pixels is empty."},
        // three samples, their sizes 6 bytes at byte 100000
        {"BitsPerSamplePastTheEnd",
         directoryFile({{256, 4, 1, 4}, {257, 4, 1, 4}, {258, 3, 3, 100000}, {259, 3, 1, 1}, {262, 3, 1, 2},
                        {277, 3, 1, 3}, {278, 4, 1, 4}}),
         Error::FailedToOpenFile,
         "The values of tag 258 (BitsPerSample) lie past the end of the file: 6 bytes at byte 100000 of a file of "
         "138 bytes."},
        // an optional tag past the end is ignored by the library, the
        // required one it failed on named
        {"RequiredTagNamedBeforeAnOptionalOne",
         directoryFile({{256, 4, 1, 4}, {257, 4, 1, 4}, {258, 3, 3, 100000}, {259, 3, 1, 1}, {262, 3, 1, 2},
                        {270, 2, 40, 90000}, {277, 3, 1, 3}, {278, 4, 1, 4}}),
         Error::FailedToOpenFile,
         "The values of tag 258 (BitsPerSample) lie past the end of the file: 6 bytes at byte 100000 of a file of "
         "150 bytes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reader = tiff_test::loadFromDisk(c.file);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
        EXPECT_EQ(reader->error, c.error) << reader->message;
        EXPECT_TRUE(reader->message.ends_with("disk.tif: " + c.message)) << reader->message;
        EXPECT_TRUE(reader->textures.empty());
    }
    // An optional tag past the end alone does not keep the file from opening.
    const auto reader = tiff_test::loadFromDisk(gray(4, 4, {{270, 2, 40, 90000}}));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::Loaded) << reader->message;
}

// A Group 3 fax page whose rows begin with an end-of-line code: the decoder
// warns of each short row and fills it with white. The page is shown, and
// the log names the file and gives the library's words.
TEST(TiffLoaderTest, AFaxPageOfShortRowsIsShownAndItsWarningsLoggedWithTheFileName) {
    const std::filesystem::path path = tiff_test::tempPath("fax.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 64u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2u);
    // Two end-of-line codes (eleven 0 bits and a 1), with no run between.
    uint8_t strip[] = {0x00, 0x10, 0x01, 0x00};
    TIFFWriteRawStrip(tif, 0, strip, sizeof(strip));
    TIFFClose(tif);
    const std::vector<uint8_t> file = reader_test::fileBytes(path);
    std::filesystem::remove(path);
    const LogCapture log;
    const auto reader = reader_test::load<TiffLoader>(file, 0, L"/scans/page 3.tif");
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::None) << reader->message;
    const std::vector<uint8_t> texels = surfaceBytes(*reader);
    EXPECT_EQ(texels, std::vector<uint8_t>(64 * 2 * 4, 255));
    const std::string text = log.text();
    EXPECT_NE(text.find("Premature EOL at line 0 of strip 0"), std::string::npos) << text;
    EXPECT_NE(text.find("page 3.tif"), std::string::npos) << text;
}

// Group 3 data written bit by bit (ITU-T T.4 code tables): end-of-line codes
// and the run-length codes of a few runs.
class FaxBits {
public:
    void put(const char* bits) {
        for (; *bits != '\0'; ++bits) {
            if (used_ % 8 == 0) {
                bytes_.push_back(0);
            }
            if (*bits == '1') {
                bytes_.back() |= uint8_t(0x80 >> (used_ % 8));
            }
            ++used_;
        }
    }
    void endOfLine() { put("000000000001"); }
    // The bytes, each one's bits reversed for FillOrder 2.
    std::vector<uint8_t> bytes(bool reversed) const {
        std::vector<uint8_t> out = bytes_;
        if (reversed) {
            for (uint8_t& b : out) {
                b = TIFFGetBitRevTable(1)[b];
            }
        }
        return out;
    }

private:
    std::vector<uint8_t> bytes_;
    size_t used_ = 0;
};

// A 16 x `rows.size()` Group 3 page in one strip, from the data `rows` codes.
std::vector<uint8_t> group3Page(const std::vector<std::vector<const char*>>& rows, uint32_t options,
                                uint16_t fillOrder) {
    FaxBits bits;
    for (const auto& row : rows) {
        bits.endOfLine();
        if (options & GROUP3OPT_2DENCODING) {
            bits.put("1"); // the row is coded in one dimension
        }
        for (const char* code : row) {
            bits.put(code);
        }
    }
    const std::filesystem::path path = tiff_test::tempPath("g3.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(rows.size()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, options);
    TIFFSetField(tif, TIFFTAG_FILLORDER, fillOrder);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(rows.size()));
    std::vector<uint8_t> strip = bits.bytes(fillOrder == FILLORDER_LSB2MSB);
    TIFFWriteRawStrip(tif, 0, strip.data(), tmsize_t(strip.size()));
    TIFFClose(tif);
    std::vector<uint8_t> file = reader_test::fileBytes(path);
    std::filesystem::remove(path);
    return file;
}

// White 4, black 4, white 8 (a whole row of 16), and white 8 alone: a row
// that ends early, with the next row's end-of-line code.
const std::vector<const char*> kWholeRow = {"1011", "011", "10011"};
const std::vector<const char*> kShortRow = {"10011"};

struct PrematureEolCase {
    const char* name;
    uint32_t options;
    uint16_t fillOrder;
};

class TiffLoaderPrematureEolTest : public testing::TestWithParam<PrematureEolCase> {};

// A page with a row that ends before the width, every other row whole,
// opened from disk: the decoder warns ("Premature EOL"), fills that row with
// white and decodes the rest; the whole page is shown, as other viewers
// show it, and the warning logged.
TEST_P(TiffLoaderPrematureEolTest, ShowsTheWholePage) {
    const PrematureEolCase& c = GetParam();
    const std::vector<uint8_t> file =
        group3Page({kWholeRow, kShortRow, kWholeRow, kWholeRow}, c.options, c.fillOrder);
    const LogCapture log;
    const auto reader = tiff_test::loadFromDisk(file);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::Loaded) << reader->message;
    const std::vector<uint8_t> texels = surfaceBytes(*reader);
    ASSERT_EQ(texels.size(), 16u * 4 * 4);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            const bool black = y != 1 && x >= 4 && x < 8;
            EXPECT_EQ(texels[(y * 16 + x) * 4], black ? 0 : 255) << x << ", " << y;
        }
    }
    EXPECT_NE(log.text().find("Premature EOL at line 1"), std::string::npos) << log.text();
}

INSTANTIATE_TEST_SUITE_P(TiffLoaderTest, TiffLoaderPrematureEolTest,
                         testing::Values(PrematureEolCase{"OneDimensional", 0, FILLORDER_MSB2LSB},
                                         PrematureEolCase{"OneDimensionalFillOrder2", 0, FILLORDER_LSB2MSB},
                                         PrematureEolCase{"TwoDimensional", GROUP3OPT_2DENCODING, FILLORDER_MSB2LSB},
                                         PrematureEolCase{"TwoDimensionalFillOrder2", GROUP3OPT_2DENCODING,
                                                          FILLORDER_LSB2MSB}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- x/image TIFF fixtures --------------------------------------------------

std::vector<uint8_t> loadRgba(const std::string& name) {
    const auto reader = reader_test::load<TiffLoader>(reader_test::fileBytes(reader_test::dataDir() / "tiff" / name));
    EXPECT_TRUE(reader) << name;
    if (!reader) {
        return {};
    }
    EXPECT_EQ(reader->status, ImageLoader::Status::None) << name << ": " << reader->message;
    return surfaceBytes(*reader);
}

TEST(TiffLoaderTest, CompressionsOfOneImageDecodeAlike) {
    const std::vector<uint8_t> plain = loadRgba("bw-uncompressed.tiff");
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(loadRgba("bw-deflate.tiff"), plain);
    EXPECT_EQ(loadRgba("bw-packbits.tiff"), plain);
}

TEST(TiffLoaderTest, FaxCompressedMatchesPngTwin) {
    const auto png = reader_test::load<PngLoader>(reader_test::fileBytes(reader_test::dataDir() / "tiff" / "bw-gopher.png"),
                                                  kLoadFlagFourChannels);
    ASSERT_TRUE(png);
    EXPECT_EQ(loadRgba("bw-gopher_ccittGroup4.tiff"), surfaceBytes(*png));
}

TEST(TiffLoaderTest, ReadsFilesWithoutRowsPerStripOrCompressionTags) {
    EXPECT_FALSE(loadRgba("no_rps.tiff").empty());
    EXPECT_FALSE(loadRgba("no_compress.tiff").empty());
}

// Files made with ImageMagick and tiffcp (16x16 LZW tiles, deflate strips, one
// uncompressed tile larger than the image) against ImageMagick's decoding.
TEST(TiffLoaderTest, ToolFilesMatchToolDecoding) {
    for (const char* name : {"tiled-lzw.tif", "deflate.tif", "single-tile.tif"}) {
        reader_test::expectMatchesRgbaDump<TiffLoader>(reader_test::dataDir() / "tiff" / name);
    }
}

} // namespace
