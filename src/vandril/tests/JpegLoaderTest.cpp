#include "vandril/image/JpegLoader.h"

#include "ImageReaderFixtures.h"
#include "support/LargestAllocation.h"
#include "support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include <unistd.h>

namespace {

using P = pixtype::Format;
using Error = ImageLoader::Error;
using reader_test::surfaceBytes;

// Compresses a gradient (or one value) with TurboJPEG; gray images with one
// sample per pixel.
std::vector<uint8_t> makeJpeg(int width, int height, bool gray, int tjFlags = 0, bool oneValue = false) {
    const int channels = gray ? 1 : 3;
    std::vector<uint8_t> pixels(size_t(width) * height * channels, 90);
    for (size_t i = 0; i < pixels.size() && !oneValue; ++i) {
        pixels[i] = uint8_t(i * 37 + i / 7);
    }
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int result = tjCompress2(handle, pixels.data(), width, 0, height, gray ? TJPF_GRAY : TJPF_RGB, &jpeg, &size,
                                   gray ? TJSAMP_GRAY : TJSAMP_420, 90, tjFlags);
    std::vector<uint8_t> out;
    if (result == 0) {
        out.assign(jpeg, jpeg + size);
    }
    tjFree(jpeg);
    tjDestroy(handle);
    return out;
}

// TurboJPEG's own decoding of the same bytes.
std::vector<uint8_t> referenceDecode(std::vector<uint8_t> jpeg, int pixelFormat) {
    tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &width, &height, &subsampling, &colorspace);
    std::vector<uint8_t> out(size_t(width) * height * tjPixelSize[pixelFormat]);
    tjDecompress2(handle, jpeg.data(), jpeg.size(), out.data(), width, 0, height, pixelFormat, 0);
    tjDestroy(handle);
    return out;
}

struct JpegCase {
    const char* name;
    bool gray;
    uint32_t flags;
    P format;
    int referencePixelFormat;
};

class JpegLoaderDecodeTest : public testing::TestWithParam<JpegCase> {};

TEST_P(JpegLoaderDecodeTest, MatchesTurboJpegOutput) {
    const JpegCase& c = GetParam();
    const std::vector<uint8_t> file = makeJpeg(33, 17, c.gray);
    ASSERT_FALSE(file.empty());
    const std::vector<uint8_t> expected = referenceDecode(file, c.referencePixelFormat);
    std::vector<uint8_t> got;
    ASSERT_NO_FATAL_FAILURE(reader_test::expectDecodes<JpegLoader>(file, c.flags, c.format, expected, &got));
    if (c.gray) {
        const size_t texel = c.flags ? 4 : 3;
        for (size_t i = 0; i < 33 * 17; ++i) {
            EXPECT_EQ(got[i * texel], got[i * texel + 1]);
            EXPECT_EQ(got[i * texel], got[i * texel + 2]);
        }
    }
    if (c.flags) {
        EXPECT_EQ(got[3], 255);
    }
}

INSTANTIATE_TEST_SUITE_P(
    JpegLoaderTest, JpegLoaderDecodeTest,
    testing::Values(JpegCase{"Rgb", false, 0, P::R8G8B8_UNORM, TJPF_RGB},
                    JpegCase{"RgbFourChannels", false, kLoadFlagFourChannels, P::R8G8B8A8_UNORM, TJPF_RGBA},
                    JpegCase{"Gray", true, 0, P::R8G8B8_UNORM, TJPF_RGB},
                    JpegCase{"GrayFourChannels", true, kLoadFlagFourChannels, P::R8G8B8A8_UNORM, TJPF_RGBA}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JpegLoaderTest, StartOfImageWithGarbageFailsWithLibraryText) {
    const std::vector<uint8_t> file = {0xFF, 0xD8, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    const auto reader = reader_test::load<JpegLoader>(file);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
    EXPECT_EQ(reader->error, Error::CouldNotReadHeader) << reader->message;
    EXPECT_FALSE(reader->message.empty());
    EXPECT_TRUE(reader->textures.empty());
}

// A 16 x 16 four-component JPEG as TurboJPEG writes CMYK pixels: YCCK, with
// an Adobe APP14 marker whose transform byte is 2. With that byte set to 0
// the same file holds plain CMYK.
std::vector<uint8_t> makeCmykJpeg(bool ycck) {
    std::vector<uint8_t> pixels(16 * 16 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = uint8_t(i * 11);
    }
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int result = tjCompress2(handle, pixels.data(), 16, 0, 16, TJPF_CMYK, &jpeg, &size, TJSAMP_444, 90, 0);
    std::vector<uint8_t> out;
    if (result == 0) {
        out.assign(jpeg, jpeg + size);
    }
    tjFree(jpeg);
    tjDestroy(handle);
    if (!ycck) {
        // APP14: FF EE, length 14, "Adobe", version (2), flags0 (2), flags1 (2), transform.
        const uint8_t adobe[] = {0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e'};
        const auto at = std::search(out.begin(), out.end(), std::begin(adobe), std::end(adobe));
        EXPECT_NE(at, out.end());
        if (at != out.end()) {
            at[15] = 0;
        }
    }
    return out;
}

TEST(JpegLoaderTest, CmykAndYcckAreRefusedWithTheirOwnMessage) {
    for (const bool ycck : {true, false}) {
        const std::vector<uint8_t> file = makeCmykJpeg(ycck);
        ASSERT_FALSE(file.empty());
        int width = 0, height = 0, subsampling = 0, colorspace = -1;
        tjhandle handle = tjInitDecompress();
        tjDecompressHeader3(handle, file.data(), file.size(), &width, &height, &subsampling, &colorspace);
        tjDestroy(handle);
        ASSERT_EQ(colorspace, ycck ? TJCS_YCCK : TJCS_CMYK);
        for (const uint32_t flags : {0u, uint32_t(kLoadFlagFourChannels)}) {
            const auto reader = reader_test::load<JpegLoader>(file, flags);
            ASSERT_TRUE(reader);
            EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
            EXPECT_EQ(reader->error, Error::UnsupportedFeature) << reader->message;
            EXPECT_EQ(reader->message, "CMYK JPEG images are not supported.");
            EXPECT_TRUE(reader->textures.empty());
        }
    }
}

TEST(JpegLoaderTest, RefusesOtherSignatures) {
    const std::vector<uint8_t> file = {0xFF, 0xD9, 0xFF};
    EXPECT_FALSE(reader_test::load<JpegLoader>(file));
}

TEST(JpegLoaderTest, RefusesWidthAboveLimitBeforeDecoding) {
    const auto reader = reader_test::load<JpegLoader>(makeJpeg(16385, 8, true));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
    EXPECT_EQ(reader->error, Error::DimensionsExceedLimits);
    EXPECT_NE(reader->message.find("16385"), std::string::npos) << reader->message;
    EXPECT_TRUE(reader->textures.empty());
}

TEST(JpegLoaderTest, FailsOnEveryTruncation) {
    reader_test::expectEveryPrefixFails<JpegLoader>(makeJpeg(16, 16, false));
}

TEST(JpegLoaderTest, TruncatedScanKeepsThePartialTexture) {
    std::vector<uint8_t> file = makeJpeg(64, 64, false);
    file.resize(file.size() * 3 / 4);
    const auto reader = reader_test::load<JpegLoader>(file);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
    // A failure of the data, which the viewer shows as far as it was decoded.
    EXPECT_EQ(reader->error, Error::InvalidData);
    EXPECT_FALSE(reader->message.empty());
    EXPECT_EQ(reader->textures.size(), 1u);
}

// Where a marker (0xFF, code) first occurs in the file; the file's size when it does not.
size_t markerAt(const std::vector<uint8_t>& file, uint8_t code) {
    const uint8_t marker[] = {0xFF, code};
    return size_t(std::search(file.begin(), file.end(), std::begin(marker), std::end(marker)) - file.begin());
}

// libjpeg warns of bytes that are no marker before a marker and goes on:
// the picture is whole, shown, and the warning logged with the file's name.
// Such bytes come as junk before a marker, or as the rest of a segment that
// declares more than it holds (an Adobe segment cut short swallows the
// start of the next one, here the JFIF segment).
struct WarningCase {
    const char* name;
    uint8_t beforeMarker;
    std::vector<uint8_t> inserted;
};

class JpegLoaderWarningTest : public testing::TestWithParam<WarningCase> {};

TEST_P(JpegLoaderWarningTest, ShowsThePictureAndLogsTheWarning) {
    const std::vector<uint8_t> clean = makeJpeg(24, 16, false);
    std::vector<uint8_t> file = clean;
    const size_t at = markerAt(file, GetParam().beforeMarker);
    ASSERT_LT(at, file.size());
    file.insert(file.begin() + std::ptrdiff_t(at), GetParam().inserted.begin(), GetParam().inserted.end());
    const LogCapture log;
    const auto reader = reader_test::load<JpegLoader>(file, 0, L"/pictures/holiday.jpg");
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::None) << reader->message;
    EXPECT_EQ(surfaceBytes(*reader), referenceDecode(clean, TJPF_RGB));
    const std::string text = log.text();
    EXPECT_NE(text.find("holiday.jpg"), std::string::npos) << text;
    EXPECT_NE(text.find(" extraneous bytes before marker"), std::string::npos) << text;
}

const std::vector<uint8_t> kJunk = {0x12, 0x34, 0x56, 0x78};
// An APP14 segment that declares 14 bytes and holds 7: "Adobe" and no more.
const std::vector<uint8_t> kShortAdobe = {0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e'};

INSTANTIATE_TEST_SUITE_P(JpegLoaderTest, JpegLoaderWarningTest,
                         testing::Values(WarningCase{"BeforeQuantizationTable", 0xDB, kJunk},
                                         WarningCase{"BeforeFrameHeader", 0xC0, kJunk},
                                         WarningCase{"BeforeScan", 0xDA, kJunk},
                                         WarningCase{"ShortAdobeSegment", 0xE0, kShortAdobe}),
                         [](const auto& info) { return std::string(info.param.name); });

// A 3-component JPEG whose JFIF segment is replaced by an Adobe segment of
// colour transform `code`: libjpeg reads codes other than 0 (RGB) as YCbCr,
// warning of codes other than 1 ("Unknown Adobe color transform code 2").
std::vector<uint8_t> adobeJpeg(uint8_t code) {
    std::vector<uint8_t> file = makeJpeg(40, 24, false);
    const size_t app0 = markerAt(file, 0xE0);
    EXPECT_LT(app0, file.size());
    if (app0 >= file.size()) {
        return {};
    }
    const size_t length = size_t(file[app0 + 2]) << 8 | file[app0 + 3];
    // APP14: "Adobe", version 100, flags0, flags1, transform
    const std::vector<uint8_t> adobe = {0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0x00, 0x64,
                                        0x00, 0x00, 0x00, 0x00, code};
    file.erase(file.begin() + std::ptrdiff_t(app0), file.begin() + std::ptrdiff_t(app0 + 2 + length));
    file.insert(file.begin() + std::ptrdiff_t(app0), adobe.begin(), adobe.end());
    return file;
}

// Such a file, opened from disk, shows its whole picture as libjpeg decodes
// it, not as damaged: the warning changes no pixel. Its data cut short is
// still a partial read, the warning hiding no later one.
TEST(JpegLoaderTest, ReadsUnknownAdobeTransformCodesAsYCbCr) {
    const std::vector<uint8_t> ycbcr = referenceDecode(adobeJpeg(1), TJPF_RGBA);
    ASSERT_FALSE(ycbcr.empty());
    for (const uint8_t code : {2, 3, 255}) {
        SCOPED_TRACE(int(code));
        const std::vector<uint8_t> file = adobeJpeg(code);
        ASSERT_FALSE(file.empty());
        ASSERT_EQ(referenceDecode(file, TJPF_RGBA), ycbcr);
        const LogCapture log;
        const auto reader = reader_test::loadFromDisk(file, "adobe.jpg", kLoadFlagFourChannels);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->status, ImageLoader::Status::Loaded) << reader->message;
        EXPECT_EQ(surfaceBytes(*reader), ycbcr);
        EXPECT_NE(log.text().find(fmt::format("adobe.jpg: Adobe colour transform code {} read as YCbCr.", code)),
                  std::string::npos)
            << log.text();

        const std::vector<uint8_t> cut(file.begin(), file.begin() + std::ptrdiff_t(file.size() * 3 / 4));
        const auto partial = reader_test::loadFromDisk(cut, "adobe.jpg", kLoadFlagFourChannels);
        ASSERT_TRUE(partial);
        EXPECT_EQ(partial->status, ImageLoader::Status::Failed);
        EXPECT_EQ(partial->error, Error::InvalidData) << partial->message;
        EXPECT_EQ(partial->message.find("Adobe"), std::string::npos) << partial->message;
        EXPECT_TRUE(partial->hasShownResult());
    }
}

// A 16 x 16 picture whose frame header claims 16384 x 16384: its scans hold
// far less than one bit per block, and it is refused before the texture
// (768 MiB) or the library's coefficient buffers exist.
class JpegLoaderClaimTest : public testing::TestWithParam<int> {};

TEST_P(JpegLoaderClaimTest, RefusesScansTooShortForTheFrameBeforeAllocating) {
    std::vector<uint8_t> file = makeJpeg(16, 16, false, GetParam());
    const size_t frame = markerAt(file, GetParam() == TJFLAG_PROGRESSIVE ? 0xC2 : 0xC0);
    ASSERT_LT(frame + 9, file.size());
    for (const size_t at : {frame + 5, frame + 7}) {
        file[at] = 0x40; // 16384, big-endian
        file[at + 1] = 0x00;
    }
    const LargestAllocation largest;
    const auto reader = reader_test::load<JpegLoader>(file);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
    EXPECT_EQ(reader->error, Error::NotEnoughData) << reader->message;
    EXPECT_NE(reader->message.find("16384x16384"), std::string::npos) << reader->message;
    EXPECT_TRUE(reader->textures.empty());
    if (largest.available()) {
        EXPECT_LT(largest.bytes(), size_t(1) << 20);
    }
}

INSTANTIATE_TEST_SUITE_P(JpegLoaderTest, JpegLoaderClaimTest, testing::Values(0, TJFLAG_PROGRESSIVE),
                         [](const auto& info) { return info.param == 0 ? "Baseline" : "Progressive"; });

// An application segment whose length field is 0, which libjpeg steps over,
// does not hide the frame from the bound: the claim is refused as above.
TEST(JpegLoaderTest, RefusesAClaimBehindASegmentOfLengthZero) {
    for (const int flags : {0, TJFLAG_PROGRESSIVE}) {
        std::vector<uint8_t> file = makeJpeg(16, 16, false, flags);
        file.insert(file.begin() + 2, {0xFF, 0xE0, 0x00, 0x00});
        const size_t frame = markerAt(file, flags == TJFLAG_PROGRESSIVE ? 0xC2 : 0xC0);
        ASSERT_LT(frame + 9, file.size());
        for (const size_t at : {frame + 5, frame + 7}) {
            file[at] = 0x40; // 16384, big-endian
            file[at + 1] = 0x00;
        }
        const LargestAllocation largest;
        const auto reader = reader_test::load<JpegLoader>(file);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
        EXPECT_EQ(reader->error, Error::NotEnoughData) << reader->message;
        EXPECT_TRUE(reader->textures.empty());
        if (largest.available()) {
            EXPECT_LT(largest.bytes(), size_t(1) << 20);
        }
    }
}

// A picture of one colour compresses to little more than a bit per block,
// and is read, baseline or progressive.
TEST(JpegLoaderTest, ReadsALargePictureOfOneColour) {
    for (const int flags : {0, TJFLAG_PROGRESSIVE}) {
        const std::vector<uint8_t> file = makeJpeg(8192, 8192, false, flags, true);
        ASSERT_FALSE(file.empty());
        const auto reader = reader_test::load<JpegLoader>(file);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->status, ImageLoader::Status::None) << reader->message;
        ASSERT_EQ(reader->textures.size(), 1u);
    }
}

// An arithmetic-coded stream written by hand: one quantisation table of
// ones, the frame, and scans of `dataBytes` zero bytes each. Zero data
// decodes as the more probable symbol throughout, which for a scan of AC
// coefficients is no end of block (the library warns of a bad code). Progressive frames get
// an interleaved DC scan, then per component `bands` scans of AC bands.
struct ArithmeticJpeg {
    bool progressive;
    int components; // 1 or 3
    uint8_t lumaFactors; // 0x11, 0x22...; the others 0x11
    uint16_t width, height;
    uint16_t restartInterval = 0; // in MCUs; then `restarts` RST markers follow the first data
    int restarts = 0;
    int bands = 1; // 0: the DC scan only
    size_t dataBytes = 16;
    // Progressive frames only: no DC scan, and one AC scan of this component
    // alone, so that the other components are never scanned.
    uint8_t onlyAcScanOf = 0;
};

std::vector<uint8_t> arithmeticJpeg(const ArithmeticJpeg& a) {
    std::vector<uint8_t> f = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 67, 0x00};
    f.resize(f.size() + 64, 1);
    const uint8_t count = uint8_t(a.components);
    f.insert(f.end(), {0xFF, uint8_t(a.progressive ? 0xCA : 0xC9), 0x00, uint8_t(8 + 3 * count), 8,
                       uint8_t(a.height >> 8), uint8_t(a.height), uint8_t(a.width >> 8), uint8_t(a.width), count});
    for (uint8_t c = 1; c <= count; ++c) {
        f.insert(f.end(), {c, uint8_t(c == 1 ? a.lumaFactors : 0x11), 0x00});
    }
    if (a.restartInterval != 0) {
        f.insert(f.end(), {0xFF, 0xDD, 0x00, 0x04, uint8_t(a.restartInterval >> 8), uint8_t(a.restartInterval)});
    }
    const auto scan = [&](std::vector<uint8_t> ids, uint8_t start, uint8_t end) {
        f.insert(f.end(), {0xFF, 0xDA, 0x00, uint8_t(6 + 2 * ids.size()), uint8_t(ids.size())});
        for (const uint8_t id : ids) {
            f.insert(f.end(), {id, 0x00});
        }
        f.insert(f.end(), {start, end, 0x00});
        f.resize(f.size() + a.dataBytes, 0);
        for (int r = 0; r < a.restarts; ++r) {
            f.insert(f.end(), {0xFF, uint8_t(0xD0 + r % 8), 0x00});
        }
    };
    std::vector<uint8_t> all;
    for (uint8_t c = 1; c <= count; ++c) {
        all.push_back(c);
    }
    if (!a.progressive) {
        scan(all, 0, 63);
    } else if (a.onlyAcScanOf != 0) {
        scan({a.onlyAcScanOf}, 1, 63);
    } else {
        scan(all, 0, 0);
        for (uint8_t c = 1; c <= count; ++c) {
            for (int band = 0; band < a.bands; ++band) {
                scan({c}, uint8_t(1 + 63 * band / a.bands), uint8_t(63 * (band + 1) / a.bands));
            }
        }
    }
    f.insert(f.end(), {0xFF, 0xD9});
    return f;
}

struct ArithmeticCase {
    const char* name;
    ArithmeticJpeg file;
    bool refused;
};

class JpegLoaderArithmeticTest : public testing::TestWithParam<ArithmeticCase> {};

// Arithmetic-coded scans have no least size per block, so the blocks their
// scans decode are bounded by the bytes they hold: a few hundred bytes that
// claim 16384 x 16384 are refused from the file on disk before the texture
// or the library's coefficient buffers exist (before, 2.4 GB and seconds),
// and so are many scans over one picture within the size limits. Pictures
// within the bound still decode.
TEST_P(JpegLoaderArithmeticTest, BoundsTheBlocksScansDecodeByTheirBytes) {
    const ArithmeticCase& c = GetParam();
    const std::vector<uint8_t> file = arithmeticJpeg(c.file);
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       fmt::format("arithmetic-{}-{}.jpg", c.name, getpid());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    std::optional<ImageLoadResult> result;
    {
        const LargestAllocation largest;
        result = ImageLoader::loadFile(path, {}, kLoadFlagFourChannels);
        if (c.refused && largest.available()) {
            EXPECT_LT(largest.bytes(), size_t(1) << 20);
        }
    }
    std::filesystem::remove(path);
    ASSERT_TRUE(result->has_value());
    const ImageLoader& reader = ***result;
    if (c.refused) {
        EXPECT_EQ(reader.status, ImageLoader::Status::Failed);
        EXPECT_EQ(reader.error, Error::NotEnoughData) << reader.message;
        EXPECT_NE(reader.message.find(fmt::format("{}x{} arithmetic-coded", c.file.width, c.file.height)),
                  std::string::npos)
            << reader.message;
        EXPECT_TRUE(reader.textures.empty());
    } else {
        ASSERT_EQ(reader.status, ImageLoader::Status::Loaded) << reader.message;
        ASSERT_EQ(reader.textures.size(), 1u);
        EXPECT_TRUE(surfaceBytes(reader) == referenceDecode(file, TJPF_RGBA));
    }
}

INSTANTIATE_TEST_SUITE_P(
    JpegLoaderTest, JpegLoaderArithmeticTest,
    testing::Values(
        ArithmeticCase{"ProgressiveColour", {true, 3, 0x22, 16384, 16384}, true},
        ArithmeticCase{"ProgressiveGrey", {true, 1, 0x11, 16384, 16384}, true},
        ArithmeticCase{"ProgressiveGreyDcOnly", {true, 1, 0x11, 16384, 16384, 0, 0, 0}, true},
        ArithmeticCase{"SequentialColour", {false, 3, 0x11, 16384, 16384}, true},
        ArithmeticCase{"SequentialColourSubsampled", {false, 3, 0x22, 16384, 8192}, true},
        ArithmeticCase{"SequentialGrey", {false, 1, 0x11, 16384, 16384}, true},
        ArithmeticCase{"SequentialGreyWithRestarts", {false, 1, 0x11, 16384, 16384, 64, 200}, true},
        ArithmeticCase{"ProgressiveGreyInManyScans", {true, 1, 0x11, 4096, 4096, 0, 0, 63}, true},
        // One AC scan of a chroma component (2^20 blocks, the free allowance)
        // claims a 16384 x 16384 picture, which the decoder would put out whole.
        ArithmeticCase{"ProgressiveColourOneChromaScan", {true, 3, 0x22, 16384, 16384, 0, 0, 1, 16, 3}, true},
        ArithmeticCase{"ProgressiveGreyWithinTheSlack", {true, 1, 0x11, 4096, 4096, 0, 0, 0}, false},
        ArithmeticCase{"ProgressiveColourWithinTheSlack", {true, 3, 0x22, 4096, 4096, 0, 0, 0}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Samples of other than 8 bits are refused in plain words, not with the
// library's "Unsupported JPEG data precision 12". The frame header's
// precision byte is changed; the decoder refuses the header before any scan.
TEST(JpegLoaderTest, RefusesPrecisionsOtherThanEightBitsInPlainWords) {
    for (const uint8_t precision : {12, 16}) {
        std::vector<uint8_t> file = makeJpeg(48, 32, false);
        const size_t frame = markerAt(file, 0xC0);
        ASSERT_LT(frame + 4, file.size());
        file[frame + 4] = precision;
        const auto reader = reader_test::load<JpegLoader>(file, 0, L"/scans/deep.jpg");
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
        EXPECT_EQ(reader->error, Error::UnsupportedFeature) << reader->message;
        EXPECT_EQ(reader->message, fmt::format("JPEG images of {}-bit precision are not read.", precision));
        EXPECT_TRUE(reader->textures.empty());
    }
}

// A Huffman-coded progressive grey picture of one value by hand: a DC scan
// of one bit per block, then for each of `bands` coefficients a first scan
// and 13 refinement scans, each skipping every block in end-of-band runs of
// 16384 blocks (EOB14, code '0', extra bits 0: 15 bits a run). A valid
// progression whose decoding walks every block once per scan.
std::vector<uint8_t> huffmanJpegInManyScans(uint16_t side, int bands) {
    std::vector<uint8_t> f = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 67, 0x00};
    f.resize(f.size() + 64, 1);
    f.insert(f.end(), {0xFF, 0xC2, 0x00, 11, 8, uint8_t(side >> 8), uint8_t(side), uint8_t(side >> 8), uint8_t(side),
                       1, 1, 0x11, 0x00});
    for (const uint8_t table : {0x00, 0x10}) { // one code of one bit: DC category 0, AC EOB14
        f.insert(f.end(), {0xFF, 0xC4, 0x00, 20, table, 1});
        f.resize(f.size() + 15, 0);
        f.push_back(table == 0 ? 0x00 : 0xE0);
    }
    const size_t blocks = size_t(side / 8) * (side / 8);
    const auto scan = [&f](uint8_t band, uint8_t approximation, size_t bits) {
        f.insert(f.end(), {0xFF, 0xDA, 0x00, 8, 1, 1, 0x00, band, band, approximation});
        f.resize(f.size() + (bits + 7) / 8, 0);
    };
    scan(0, 0x00, blocks);
    const size_t runs = (blocks + 16383) / 16384;
    for (int band = 1; band <= bands; ++band) {
        scan(uint8_t(band), 0x0D, runs * 15);
        for (uint8_t a = 13; a > 0; --a) {
            scan(uint8_t(band), uint8_t(a << 4 | (a - 1)), runs * 15);
        }
    }
    f.insert(f.end(), {0xFF, 0xD9});
    return f;
}

// A progressive file of many scans that each skip every block in a few
// bytes is refused before it is decoded (before, 883 scans of a 4096 x 4096
// grey picture in 68 KB took seconds); TurboJPEG's progressive pictures of
// one value, whose scans decode about 24 blocks per byte, still load
// (ReadsALargePictureOfOneColour).
TEST(JpegLoaderTest, RefusesProgressiveScansThatDecodeFarMoreBlocksThanTheirBytes) {
    const std::vector<uint8_t> file = huffmanJpegInManyScans(4096, 63);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / fmt::format("many-scans-{}.jpg", getpid());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    const LargestAllocation largest;
    const ImageLoadResult result = ImageLoader::loadFile(path, {}, kLoadFlagFourChannels);
    std::filesystem::remove(path);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ((*result)->status, ImageLoader::Status::Failed);
    EXPECT_EQ((*result)->error, Error::NotEnoughData) << (*result)->message;
    EXPECT_NE((*result)->message.find("4096x4096 Huffman-coded image decodes 231473152 blocks"), std::string::npos)
        << (*result)->message;
    EXPECT_TRUE((*result)->textures.empty());
    if (largest.available()) {
        EXPECT_LT(largest.bytes(), size_t(1) << 20);
    }
}

// Lossless and hierarchical frames, which TurboJPEG does not decode, are
// refused by name, not with the library's "Unsupported JPEG process: SOF
// type 0xc3". The frame marker of a baseline file is changed.
TEST(JpegLoaderTest, RefusesLosslessAndHierarchicalFramesNamingThem) {
    const struct {
        uint8_t code;
        const char* message;
    } cases[] = {
        {0xC3, "Lossless JPEG images are not read."},     {0xCB, "Lossless JPEG images are not read."},
        {0xC5, "Hierarchical JPEG images are not read."}, {0xC6, "Hierarchical JPEG images are not read."},
        {0xC7, "Hierarchical JPEG images are not read."}, {0xCD, "Hierarchical JPEG images are not read."},
        {0xCE, "Hierarchical JPEG images are not read."}, {0xCF, "Hierarchical JPEG images are not read."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        std::vector<uint8_t> file = makeJpeg(48, 32, false);
        const size_t frame = markerAt(file, 0xC0);
        ASSERT_LT(frame + 1, file.size());
        file[frame + 1] = c.code;
        const auto reader = reader_test::load<JpegLoader>(file);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
        EXPECT_EQ(reader->error, Error::UnsupportedFeature) << reader->message;
        EXPECT_EQ(reader->message, c.message);
        EXPECT_TRUE(reader->textures.empty());
    }
}

// Sampling factors TurboJPEG does not decode are named (the viewer adds the
// file's name).
TEST(JpegLoaderTest, RefusesUnusualSamplingFactorsNamingThem) {
    std::vector<uint8_t> file = makeJpeg(48, 32, false);
    const size_t frame = markerAt(file, 0xC0);
    ASSERT_LT(frame + 11, file.size());
    file[frame + 11] = 0x32; // luma 3x2 beside chroma 1x1
    const auto reader = reader_test::load<JpegLoader>(file, 0, L"/scans/odd.jpg");
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
    EXPECT_EQ(reader->error, Error::UnsupportedFeature) << reader->message;
    EXPECT_EQ(reader->message.find("JPEG images with sampling factors 3x2, 1x1, 1x1 are not read"), 0u)
        << reader->message;
    EXPECT_TRUE(reader->textures.empty());
}

// The registry reads a JPEG stream named .png through the JPEG reader once
// the PNG reader's signature check has refused it.
TEST(JpegLoaderTest, RegistryReadsJpegNamedPng) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("jpeg-named-png-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".png");
    const std::vector<uint8_t> file = makeJpeg(8, 8, false);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    const ImageLoadResult result = ImageLoader::loadFile(path, {}, 0);
    std::filesystem::remove(path);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ((*result)->type(), ImageFileType::Jpeg);
    EXPECT_EQ((*result)->status, ImageLoader::Status::Loaded);
}

// Files written by cjpeg (baseline, progressive grayscale, arithmetic coding)
// against TurboJPEG's own decoding.
TEST(JpegLoaderTest, CjpegFilesMatchTurboJpeg) {
    for (const char* name : {"base.jpg", "gray-progressive.jpg", "arithmetic.jpg"}) {
        const std::vector<uint8_t> file = reader_test::fileBytes(reader_test::dataDir() / "jpeg" / name);
        const auto reader = reader_test::load<JpegLoader>(file);
        ASSERT_TRUE(reader) << name;
        ASSERT_EQ(reader->status, ImageLoader::Status::None) << name << ": " << reader->message;
        const std::vector<uint8_t> expected = referenceDecode(file, TJPF_RGB);
        std::vector<uint8_t> got = surfaceBytes(*reader);
        got.resize(std::min(got.size(), expected.size())); // the surface is padded to 4 bytes
        EXPECT_EQ(got, expected) << name;
    }
}

} // namespace
