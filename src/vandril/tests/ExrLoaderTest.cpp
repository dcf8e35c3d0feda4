#include "vandril/image/ExrLoader.h"

#include "ExrTestFiles.h"
#include "support/LargestAllocation.h"

#include <OpenEXR/ImfDeepFrameBuffer.h>
#include <OpenEXR/ImfDeepScanLineOutputFile.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfMultiView.h>
#include <OpenEXR/ImfPartType.h>
#include <OpenEXR/ImfStandardAttributes.h>
#include <OpenEXR/ImfTiledOutputFile.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace exr_test;
using pixtype::Format;
using Error = ImageLoader::Error;
using Status = ImageLoader::Status;

// One expected texture: its format and the channel in each slot ("" unused).
struct ExpectedGroup {
    Format format;
    std::array<std::string, 4> slots;
};

struct GroupingCase {
    std::string name;
    std::vector<TestChannel> channels;
    std::vector<ExpectedGroup> groups; // in texture order
};

std::vector<ExpectedGroup> loadedGroups(const OpenExrLoader& reader) {
    std::vector<ExpectedGroup> groups;
    for (const auto& part : reader.parts) {
        for (const auto& view : part.views) {
            for (const auto& group : view.channelGroups) {
                ExpectedGroup g{group.texture.format(), {}};
                for (size_t slot = 0; slot < 4; ++slot) {
                    g.slots[slot] = group.channels[slot].name;
                }
                groups.push_back(g);
            }
        }
    }
    return groups;
}

class ExrGroupingTest : public testing::TestWithParam<GroupingCase> {};

TEST_P(ExrGroupingTest, GroupsChannelsIntoTexturesWithTheirValues) {
    const GroupingCase& c = GetParam();
    TestImage image;
    image.window = {{0, 0}, {5, 3}};
    image.channels = c.channels;
    const auto reader = readExr(writeScanLine(image));
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->status, Status::Loaded) << reader->message;
    ASSERT_EQ(reader->parts.size(), 1u);
    const std::vector<ExpectedGroup> groups = loadedGroups(*reader);
    ASSERT_EQ(groups.size(), c.groups.size());
    for (size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].format, c.groups[i].format) << "group " << i;
        EXPECT_EQ(groups[i].slots, c.groups[i].slots) << "group " << i;
    }
    EXPECT_EQ(reader->textures.size(), c.groups.size());
    EXPECT_EQ(reader->parts[0].textureCount, int(c.groups.size()));
    EXPECT_EQ(countMismatches(reader->parts[0], image, image.window), 0);
    for (const auto& group : reader->parts[0].views[0].channelGroups) {
        EXPECT_EQ(group.texture.storage(), reader->textures[group.textureIndex].texture.storage());
        EXPECT_EQ(group.texture.mipExtent(0), (hostimg::Extent3D{6, 4, 1}));
    }
}

const Imf::PixelType H = Imf::HALF, F = Imf::FLOAT, U = Imf::UINT;

INSTANTIATE_TEST_SUITE_P(
    Cases, ExrGroupingTest,
    testing::Values(
        GroupingCase{"RgbaInAnyFileOrder",
                     {{"A", H}, {"B", H}, {"G", H}, {"R", H}},
                     {{Format::R16G16B16A16_SFLOAT, {"R", "G", "B", "A"}}}},
        GroupingCase{"MixedCaseLetters",
                     {{"r", H}, {"G", H}, {"b", H}},
                     {{Format::R16G16B16_SFLOAT, {"r", "G", "b", ""}}}},
        GroupingCase{"MixedHalfAndFloat",
                     {{"R", H}, {"G", F}},
                     {{Format::R16_SFLOAT, {"R", "", "", ""}}, {Format::R32G32_SFLOAT, {"", "G", "", ""}}}},
        GroupingCase{"UnsignedRgba", {{"R", U}, {"A", U}}, {{Format::R32G32B32A32_UINT, {"R", "", "", "A"}}}},
        GroupingCase{"LoneZ", {{"Z", F}}, {{Format::R32_SFLOAT, {"Z", "", "", ""}}}},
        GroupingCase{"LoneYIsGrey", {{"Y", H}}, {{Format::R16G16B16_SFLOAT, {"Y", "", "", ""}}}},
        GroupingCase{"LoneYTakesTheLoneAlpha",
                     {{"A", F}, {"Y", F}},
                     {{Format::R32G32B32A32_SFLOAT, {"Y", "", "", "A"}}}},
        GroupingCase{"AlphaOfAnotherTypeStaysApart",
                     {{"A", H}, {"Y", F}},
                     {{Format::R16G16B16A16_SFLOAT, {"", "", "", "A"}}, {Format::R32G32B32_SFLOAT, {"Y", "", "", ""}}}},
        GroupingCase{"YBesideXIsNoLuminance", {{"X", H}, {"Y", H}}, {{Format::R16G16_SFLOAT, {"X", "Y", "", ""}}}},
        GroupingCase{"LoneV", {{"V", H}}, {{Format::R16G16_SFLOAT, {"", "V", "", ""}}}},
        GroupingCase{"LoneBlue", {{"B", H}}, {{Format::R16G16B16_SFLOAT, {"", "", "B", ""}}}},
        GroupingCase{"FamiliesInOrder",
                     {{"u", H}, {"x", H}, {"R", H}, {"depth", F}},
                     {{Format::R16_SFLOAT, {"R", "", "", ""}},
                      {Format::R16_SFLOAT, {"x", "", "", ""}},
                      {Format::R16_SFLOAT, {"u", "", "", ""}},
                      {Format::R32_SFLOAT, {"depth", "", "", ""}}}},
        GroupingCase{"LayerWithLongSuffixes",
                     {{"depth", F}, {"normal.nx", H}, {"normal.ny", H}, {"normal.nz", H}},
                     {{Format::R32_SFLOAT, {"depth", "", "", ""}},
                      {Format::R16_SFLOAT, {"normal.nx", "", "", ""}},
                      {Format::R16_SFLOAT, {"normal.ny", "", "", ""}},
                      {Format::R16_SFLOAT, {"normal.nz", "", "", ""}}}},
        GroupingCase{"LayeredNames",
                     {{"diffuse.R", H}, {"diffuse.G", H}, {"diffuse.B", H}, {"R", H}, {"G", H}, {"B", H}},
                     {{Format::R16G16B16_SFLOAT, {"R", "G", "B", ""}},
                      {Format::R16G16B16_SFLOAT, {"diffuse.R", "diffuse.G", "diffuse.B", ""}}}},
        // "Z" sorts after "A.R"; it is still read.
        GroupingCase{"UnlayeredChannelAfterALayer",
                     {{"A.R", H}, {"Z", F}},
                     {{Format::R32_SFLOAT, {"Z", "", "", ""}}, {Format::R16_SFLOAT, {"A.R", "", "", ""}}}},
        GroupingCase{"LuminanceChroma",
                     {{"Y", H}, {"RY", H, 2, 2}, {"BY", H, 2, 2}},
                     {{Format::R16G16B16_SFLOAT, {"Y", "", "", ""}},
                      {Format::R16_SFLOAT, {"BY", "", "", ""}},
                      {Format::R16_SFLOAT, {"RY", "", "", ""}}}}),
    [](const auto& info) { return info.param.name; });

TEST(ExrLoaderTest, ShowsLuminanceInRedGreenAndBlue) {
    TestImage image;
    image.channels = {{"Y", H}, {"A", H}};
    const auto reader = readExr(writeScanLine(image));
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->status, Status::Loaded) << reader->message;
    ASSERT_EQ(reader->textures.size(), 1u);
    const hostimg::UniqueTexture& texture = reader->textures[0].texture;
    ASSERT_EQ(texture.storage()->params.format, Format::R16G16B16A16_SFLOAT);
    const auto texels = texture.surfaceData<uint16_t>(0, 0, 0);
    const uint32_t width = texture.storage()->params.width, height = texture.storage()->params.height;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint16_t* t = texels.data() + (size_t(y) * width + x) * 4;
            EXPECT_EQ(t[0], Imath::half(sampleValue(0, int(x), int(y))).bits()) << x << "," << y;
            EXPECT_EQ(t[1], t[0]) << x << "," << y;
            EXPECT_EQ(t[2], t[0]) << x << "," << y;
            EXPECT_EQ(t[3], Imath::half(sampleValue(1, int(x), int(y))).bits()) << x << "," << y;
        }
    }
}

TEST(ExrLoaderTest, PutsViewLayersIntoTheirViewsAndDropsTheEmptyOne) {
    TestImage image;
    image.channels = {{"R"}, {"G"}, {"B"}, {"right.R"}, {"right.G"}, {"right.B"}};
    Imf::Header header = makeHeader(image);
    Imf::addMultiView(header, Imf::StringVector{"left", "right"});
    const auto reader = readExr(writeScanLine(image, &header));
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->status, Status::Loaded) << reader->message;
    const auto& part = reader->parts.at(0);
    EXPECT_EQ(part.viewNames, (std::vector<std::string>{"left", "right"}));
    ASSERT_EQ(part.views.size(), 2u);
    EXPECT_EQ(part.views[0].name, "left");
    ASSERT_EQ(part.views[0].channelGroups.size(), 1u);
    EXPECT_EQ(part.views[0].channelGroups[0].channels[0].name, "R");
    EXPECT_EQ(part.views[1].name, "right");
    ASSERT_EQ(part.views[1].channelGroups.size(), 1u);
    EXPECT_EQ(part.views[1].channelGroups[0].channels[2].name, "right.B");
    EXPECT_EQ(part.views[1].channelGroups[0].textureIndex, 1u);
    EXPECT_EQ(countMismatches(part, image, image.window), 0);
}

TEST(ExrLoaderTest, NamesTheSingleViewFromTheViewAttribute) {
    TestImage image;
    image.channels = {{"R"}};
    Imf::Header header = makeHeader(image);
    header.setView("centre");
    const auto reader = readExr(writeScanLine(image, &header));
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->parts.at(0).views.size(), 1u);
    EXPECT_EQ(reader->parts[0].views[0].name, "centre");
    EXPECT_EQ(reader->parts[0].viewNames, (std::vector<std::string>{"centre"}));
}

// Subsampled chroma with the data window away from the origin: every sample
// lands inside its texture at its own place (the sanitizers watch the rest).
struct WindowCase {
    std::string name;
    Imath::Box2i window;
};

class ExrDataWindowTest : public testing::TestWithParam<WindowCase> {};

TEST_P(ExrDataWindowTest, MapsTheWindowOriginToTheFirstTexel) {
    TestImage image;
    image.window = GetParam().window;
    image.channels = {{"Y", H}, {"RY", H, 2, 2}, {"BY", F, 2, 2}, {"A", U}};
    const auto reader = readExr(writeScanLine(image));
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->status, Status::Loaded) << reader->message;
    EXPECT_EQ(countMismatches(reader->parts.at(0), image, image.window), 0);
    // The subsampled channels fill the top-left quarter only.
    const SlotRef ry = findChannel(reader->parts[0], "RY");
    ASSERT_NE(ry.group, nullptr);
    const auto texels = ry.group->texture.surfaceData<uint16_t>(0, 0, 0);
    const uint32_t width = ry.group->texture.mipExtent(0).width,
                   height = ry.group->texture.mipExtent(0).height;
    EXPECT_EQ(width, uint32_t(image.window.max.x - image.window.min.x + 1));
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            if (x >= width / 2 || y >= height / 2) {
                ASSERT_EQ(texels[y * width + x], 0) << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, ExrDataWindowTest,
                         testing::Values(WindowCase{"Origin", {{0, 0}, {7, 7}}},
                                         WindowCase{"NegativeXPositiveY", {{-10, 6}, {5, 13}}},
                                         WindowCase{"Positive", {{100, 50}, {107, 57}}},
                                         WindowCase{"Negative", {{-10, -10}, {-3, -3}}},
                                         WindowCase{"FarRight", {{1000, 0}, {1007, 7}}}),
                         [](const auto& info) { return info.param.name; });

TEST(ExrLoaderTest, MapsAnOddWindowOriginToTexelZero) {
    TestImage image;
    image.window = {{-10, 5}, {-7, 6}};
    image.channels = {{"R", F}};
    const auto reader = readExr(writeScanLine(image));
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->status, Status::Loaded) << reader->message;
    const auto texels = reader->textures.at(0).texture.surfaceData<float>(0, 0, 0);
    EXPECT_EQ(texels[0], sampleValue(0, -10, 5));
    EXPECT_EQ(countMismatches(reader->parts[0], image, image.window), 0);
}

TEST(ExrLoaderTest, ReadsEveryMipLevelOfATiledFile) {
    TestImage image;
    image.window = {{0, 0}, {63, 31}};
    image.channels = {{"R", H}, {"G", H}, {"B", H}, {"A", H}, {"Z", F}};
    image.compression = Imf::ZIP_COMPRESSION;
    const auto reader =
        readExr(writeTiled(image, Imf::TileDescription(16, 8, Imf::MIPMAP_LEVELS, Imf::ROUND_DOWN)));
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->status, Status::Loaded) << reader->message;
    ASSERT_EQ(reader->textures.size(), 2u);
    const auto& part = reader->parts.at(0);
    ASSERT_EQ(part.views[0].channelGroups[0].texture.mips(), 7u);
    int width = 64, height = 32;
    for (int level = 0; level < 7; ++level) {
        const Imath::Box2i window{{0, 0}, {width - 1, height - 1}};
        EXPECT_EQ(countMismatches(part, image, window, level), 0) << "level " << level;
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
    EXPECT_EQ(part.attributes.count("tiles"), 1u);
}

TEST(ExrLoaderTest, ReadsAOneLevelTiledFileWithAnOffsetWindow) {
    TestImage image;
    image.window = {{-5, 3}, {20, 12}};
    image.channels = {{"R", F}, {"G", F}};
    const auto reader = readExr(writeTiled(image, Imf::TileDescription(8, 8, Imf::ONE_LEVEL)));
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->status, Status::Loaded) << reader->message;
    EXPECT_EQ(reader->textures.at(0).texture.storage()->params.mips, 1u);
    EXPECT_EQ(countMismatches(reader->parts.at(0), image, image.window), 0);
}

struct RefusalCase {
    std::string name;
    std::string (*write)();
    Error error;
    std::string message;
    size_t parts;
    size_t textures;
};

std::string ripmapFile() {
    TestImage image{{{0, 0}, {15, 7}}, {{"R"}}};
    return writeTiled(image, Imf::TileDescription(4, 4, Imf::RIPMAP_LEVELS, Imf::ROUND_DOWN));
}
std::string roundUpFile() {
    TestImage image{{{0, 0}, {14, 6}}, {{"R"}}};
    return writeTiled(image, Imf::TileDescription(4, 4, Imf::MIPMAP_LEVELS, Imf::ROUND_UP));
}
// The library writes no file without channels: a one-channel file whose
// channel list is then emptied, its chunk offsets moved to match.
std::string noChannelFile() {
    std::string bytes = writeScanLine(TestImage{{{0, 0}, {0, 0}}, {{"R"}}});
    const std::string key("channels\0chlist\0", 16);
    const size_t at = bytes.find(key) + key.size();
    int32_t size;
    std::memcpy(&size, bytes.data() + at, 4);
    const int32_t emptied = 1;
    bytes.replace(at, size_t(4 + size), std::string(reinterpret_cast<const char*>(&emptied), 4) + '\0');
    // The one offset precedes the last chunk: y, byte count and one half value.
    const size_t entry = bytes.size() - 10 - 8;
    uint64_t offset;
    std::memcpy(&offset, bytes.data() + entry, 8);
    offset -= uint64_t(size - 1);
    std::memcpy(bytes.data() + entry, &offset, 8);
    return bytes;
}
std::string deepFile() {
    Imf::Header header(4, 2);
    header.channels().insert("Z", Imf::Channel(Imf::FLOAT));
    header.setType(Imf::DEEPSCANLINE);
    header.compression() = Imf::ZIPS_COMPRESSION;
    StdStringStream out;
    {
        Imf::DeepScanLineOutputFile file(out, header);
        std::vector<unsigned int> counts(8, 0);
        std::vector<float*> pointers(8, nullptr);
        Imf::DeepFrameBuffer frameBuffer;
        frameBuffer.insertSampleCountSlice(Imf::Slice(Imf::UINT, reinterpret_cast<char*>(counts.data()),
                                                      sizeof(unsigned int), sizeof(unsigned int) * 4));
        frameBuffer.insert("Z", Imf::DeepSlice(Imf::FLOAT, reinterpret_cast<char*>(pointers.data()),
                                               sizeof(float*), sizeof(float*) * 4, sizeof(float)));
        file.setFrameBuffer(frameBuffer);
        file.writePixels(2);
    }
    return out.str();
}

class ExrRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(ExrRefusalTest, RefusesWithCodeAndMessage) {
    const RefusalCase& c = GetParam();
    const auto reader = readExr(c.write());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->status, Status::Failed);
    EXPECT_EQ(reader->error, c.error);
    EXPECT_EQ(reader->message, c.message);
    EXPECT_EQ(reader->parts.size(), c.parts);
    EXPECT_EQ(reader->textures.size(), c.textures);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExrRefusalTest,
    testing::Values(
        RefusalCase{"Ripmap", ripmapFile, Error::UnsupportedFeature,
                    "EXR tiled images with ripmaps are not currently supported", 0, 0},
        RefusalCase{"RoundUp", roundUpFile, Error::UnsupportedFeature,
                    "EXR tiled images with level rounding mode 'round up' are not currently supported", 0, 0},
        RefusalCase{"Deep", deepFile, Error::UnsupportedFeature,
                    "EXR deep images are not currently supported", 0, 0},
        // The library itself refuses a header without channels, before any part record.
        RefusalCase{"NoChannels", noChannelFile, Error::UnknownError,
                    "Cannot read image file \"\". Missing or empty channel list in header", 0, 0}),
    [](const auto& info) { return info.param.name; });

TEST(ExrLoaderTest, KeepsTheEarlierPartsWhenALaterPartIsDeep) {
    // A deep part among flat ones: refused by its type, earlier parts stay.
    Imf::Header flat(4, 2), deep(4, 2);
    flat.channels().insert("R", Imf::Channel(Imf::HALF));
    flat.setName("flat");
    flat.setType(Imf::SCANLINEIMAGE);
    deep.channels().insert("Z", Imf::Channel(Imf::FLOAT));
    deep.setName("deep");
    deep.setType(Imf::DEEPSCANLINE);
    deep.compression() = Imf::ZIPS_COMPRESSION;
    const auto reader = readExr(writeFirstPart({flat, deep}, TestImage{{{0, 0}, {3, 1}}, {{"R"}}}));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->status, Status::Failed);
    EXPECT_EQ(reader->error, Error::UnsupportedFeature);
    EXPECT_EQ(reader->message, "EXR deep images are not currently supported");
    ASSERT_EQ(reader->parts.size(), 1u);
    EXPECT_EQ(countMismatches(reader->parts[0], TestImage{{{0, 0}, {3, 1}}, {{"R"}}}, {{0, 0}, {3, 1}}), 0);
}

TEST(ExrLoaderTest, KeepsTheEarlierPartsWhenALaterPartIsDamaged) {
    const std::vector<TestImage> images = {TestImage{{{0, 0}, {3, 1}}, {{"R"}, {"G"}}},
                                           TestImage{{{0, 0}, {3, 1}}, {{"B"}}, Imf::ZIP_COMPRESSION}};
    const std::string bytes = writeMultiPart(images);
    const auto reader = readExr(bytes.substr(0, bytes.size() - 3));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->status, Status::Failed);
    EXPECT_NE(reader->error, Error::None);
    ASSERT_EQ(reader->parts.size(), 2u);
    EXPECT_EQ(countMismatches(reader->parts[0], images[0], images[0].window), 0);
    EXPECT_FALSE(reader->parts[0].attributes.empty());
    EXPECT_TRUE(reader->parts[1].attributes.empty());
}

TEST(ExrLoaderTest, ReadsEveryPartOfAMultiPartFile) {
    const std::vector<TestImage> images = {
        TestImage{{{0, 0}, {3, 1}}, {{"R"}, {"G"}}, Imf::ZIP_COMPRESSION},
        TestImage{{{-2, -2}, {5, 1}}, {{"Y"}, {"RY", H, 2, 2}, {"BY", H, 2, 2}}},
        TestImage{{{0, 0}, {1, 1}}, {{"depth", F}}, Imf::PIZ_COMPRESSION}};
    const auto reader = readExr(writeMultiPart(images));
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->status, Status::Loaded) << reader->message;
    ASSERT_EQ(reader->parts.size(), 3u);
    EXPECT_EQ(reader->textures.size(), 5u);
    for (size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(countMismatches(reader->parts[i], images[i], images[i].window), 0) << "part " << i;
        EXPECT_EQ(reader->parts[i].attributes.count("name"), 1u);
    }
    EXPECT_EQ(reader->parts[2].views[0].channelGroups[0].textureIndex, 4u);
}

// Every compression the library writes, lossless ones compared with what was
// written, lossy ones with what the library itself decodes from the same bytes.
class ExrCompressionTest : public testing::TestWithParam<Imf::Compression> {};

TEST_P(ExrCompressionTest, ReadsTheSameValuesAsTheLibrary) {
    TestImage image;
    image.window = {{-3, 2}, {36, 41}};
    image.channels = {{"R", H}, {"G", H}, {"B", H}, {"A", H}, {"Z", F}, {"id", U}};
    image.compression = GetParam();
    const std::string bytes = writeScanLine(image);
    const auto reader = readExr(bytes);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->status, Status::Loaded) << reader->message;
    const auto& part = reader->parts.at(0);
    const bool lossless = image.compression <= Imf::PIZ_COMPRESSION;
    if (lossless) {
        EXPECT_EQ(countMismatches(part, image, image.window), 0);
    }
    // The library's own reading of every channel.
    std::istringstream stream(bytes);
    StdIStream in(&stream, "reference");
    Imf::InputFile file(in);
    const int width = 40, height = 40;
    std::vector<std::vector<uint32_t>> planes(image.channels.size(), std::vector<uint32_t>(width * height));
    Imf::FrameBuffer frameBuffer;
    for (size_t i = 0; i < image.channels.size(); ++i) {
        const size_t es = elementBytes(image.channels[i].type);
        char* base = reinterpret_cast<char*>(planes[i].data()) - (2 * width + -3) * ptrdiff_t(es);
        frameBuffer.insert(image.channels[i].name, Imf::Slice(image.channels[i].type, base, es, width * es));
    }
    file.setFrameBuffer(frameBuffer);
    file.readPixels(2, 41);
    for (size_t i = 0; i < image.channels.size(); ++i) {
        const SlotRef ref = findChannel(part, image.channels[i].name);
        ASSERT_NE(ref.group, nullptr);
        const auto& info = pixtype::pixelFormatInfo(ref.group->texture.format());
        const size_t es = elementBytes(image.channels[i].type);
        const auto surface = ref.group->texture.surfaceData<uint8_t>(0, 0, 0);
        const auto* reference = reinterpret_cast<const uint8_t*>(planes[i].data());
        int mismatches = 0;
        for (int p = 0; p < width * height; ++p) {
            mismatches += std::memcmp(surface.data() + p * info.blockByteSize + ref.slot * es,
                                      reference + p * es, es) != 0;
        }
        EXPECT_EQ(mismatches, 0) << image.channels[i].name;
    }
}

std::string compressionName(const testing::TestParamInfo<Imf::Compression>& info) {
    static const char* const kNames[] = {"None",  "Rle", "Zips", "Zip",  "Piz",
                                         "Pxr24", "B44", "B44a", "Dwaa", "Dwab"};
    return kNames[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryWrittenCompression, ExrCompressionTest,
                         testing::Values(Imf::NO_COMPRESSION, Imf::RLE_COMPRESSION, Imf::ZIPS_COMPRESSION,
                                         Imf::ZIP_COMPRESSION, Imf::PIZ_COMPRESSION, Imf::PXR24_COMPRESSION,
                                         Imf::B44_COMPRESSION, Imf::B44A_COMPRESSION, Imf::DWAA_COMPRESSION,
                                         Imf::DWAB_COMPRESSION),
                         compressionName);

// Every prefix of a valid file, each in its own allocation, fails cleanly;
// only the whole file loads.
class ExrTruncationTest : public testing::TestWithParam<std::pair<std::string, std::string (*)()>> {};

TEST_P(ExrTruncationTest, FailsCleanlyOnEveryPrefix) {
    const std::string bytes = GetParam().second();
    for (size_t size = 0; size < bytes.size(); ++size) {
        const auto reader = readExr(bytes.substr(0, size));
        if (reader) {
            ASSERT_EQ(reader->status, Status::Failed) << "prefix " << size;
            ASSERT_NE(reader->error, Error::None) << "prefix " << size;
        }
    }
    const auto whole = readExr(bytes);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->status, Status::Loaded) << whole->message;
}

std::string smallScanLine() {
    return writeScanLine(TestImage{{{-2, -2}, {5, 3}}, {{"R"}, {"RY", H, 2, 2}}, Imf::ZIP_COMPRESSION});
}
std::string smallTiled() {
    return writeTiled(TestImage{{{0, 0}, {7, 3}}, {{"G", F}}, Imf::RLE_COMPRESSION},
                      Imf::TileDescription(4, 2, Imf::MIPMAP_LEVELS, Imf::ROUND_DOWN));
}
std::string smallMultiPart() {
    return writeMultiPart({TestImage{{{0, 0}, {1, 1}}, {{"R"}}}, TestImage{{{0, 0}, {2, 1}}, {{"Z", F}}}});
}

INSTANTIATE_TEST_SUITE_P(Files, ExrTruncationTest,
                         testing::Values(std::pair<std::string, std::string (*)()>{"ScanLine", smallScanLine},
                                         std::pair<std::string, std::string (*)()>{"Tiled", smallTiled},
                                         std::pair<std::string, std::string (*)()>{"MultiPart",
                                                                                   smallMultiPart}),
                         [](const auto& info) { return info.param.first; });

TEST(ExrLoaderTest, ReportsATruncatedFileAsShortOfData) {
    const std::string bytes = smallScanLine();
    const auto reader = readExr(bytes.substr(0, bytes.size() - 4));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->error, Error::NotEnoughData);
    EXPECT_FALSE(reader->message.empty());
}

TEST(ExrLoaderTest, ReportsACorruptHeaderInsteadOfThrowing) {
    std::string bytes = smallScanLine();
    for (size_t i = 8; i < 40; ++i) {
        bytes[i] = char(0xEE);
    }
    const auto reader = readExr(bytes);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->status, Status::Failed);
    EXPECT_NE(reader->error, Error::None);
}

TEST(ExrLoaderTest, RefusesAnImageWiderThanTheLimit) {
    // A one-pixel file whose data window is then widened to 20000 pixels.
    std::string bytes = writeScanLine(TestImage{{{0, 0}, {0, 0}}, {{"R"}}});
    const std::string key("dataWindow\0box2i\0", 17);
    const int32_t xMax = 19999;
    std::memcpy(bytes.data() + bytes.find(key) + key.size() + 4 + 8, &xMax, 4);
    const auto reader = readExr(bytes);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->status, Status::Failed);
    EXPECT_EQ(reader->error, Error::DimensionsExceedLimits);
    EXPECT_EQ(reader->message, "Image width of 20000 pixels is greater than the max supported width of 16384 "
                               "pixels. The limit is this program's, not a fault of the file.");
    EXPECT_TRUE(reader->textures.empty());
}

TEST(ExrLoaderTest, RefusesTexturesLargerThanTheLimitBeforeAllocating) {
    // Five 16384² float channels are 5 GiB of texels, from a file of a few kilobytes.
    Imf::Header header(16384, 16384);
    header.compression() = Imf::ZIP_COMPRESSION;
    for (const char* name : {"c1", "c2", "c3", "c4", "c5"}) {
        header.channels().insert(name, Imf::Channel(Imf::FLOAT));
    }
    StdStringStream out;
    { Imf::OutputFile file(out, header); }
    // The file holds its header and a table of unwritten entries: empty
    // chunks of 16 lines each, one per entry, complete it.
    std::string bytes = out.str();
    const size_t chunks = 16384 / 16;
    const size_t table = bytes.size() - 8 * chunks;
    for (size_t i = 0; i < chunks; ++i) {
        const uint64_t offset = bytes.size();
        std::memcpy(bytes.data() + table + 8 * i, &offset, 8);
        const int32_t chunk[2] = {int32_t(16 * i), 0}; // first line, data bytes
        bytes.append(reinterpret_cast<const char*>(chunk), sizeof(chunk));
    }
    const auto reader = readExr(bytes);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->status, Status::Failed);
    EXPECT_EQ(reader->error, Error::DimensionsExceedLimits) << reader->message;
    EXPECT_TRUE(reader->textures.empty());
}

// A 16384² file of one half channel "Y", tiled in 4096² tiles when `tiles`
// holds a level mode; every pixel has `value` when `write` is set, else the
// file ends after its table of unwritten offsets.
std::string oneValueFile(int side, Imf::Compression compression, std::optional<Imf::LevelMode> tiles, bool write,
                         int tileSide = 4096) {
    Imf::Header header(side, side);
    header.compression() = compression;
    header.channels().insert("Y", Imf::Channel(Imf::HALF));
    std::vector<half> row(size_t(side), half(0.5f));
    Imf::FrameBuffer frameBuffer; // one row for every row: a y stride of 0
    frameBuffer.insert("Y", Imf::Slice(Imf::HALF, reinterpret_cast<char*>(row.data()), sizeof(half), 0));
    StdStringStream out;
    if (!tiles) {
        Imf::OutputFile file(out, header);
        if (write) {
            file.setFrameBuffer(frameBuffer);
            file.writePixels(side);
        }
        return out.str();
    }
    header.setTileDescription(Imf::TileDescription(tileSide, tileSide, *tiles));
    Imf::TiledOutputFile file(out, header);
    for (int level = 0; write && level < file.numLevels(); ++level) {
        file.setFrameBuffer(frameBuffer);
        file.writeTiles(0, file.numXTiles(level) - 1, 0, file.numYTiles(level) - 1, level);
    }
    return out.str();
}

// Files whose offset tables were never written and that hold no chunks
// claim gigabytes that the library would allocate before it finds a chunk
// missing: they are refused first.
struct UnwrittenCase {
    const char* name;
    Imf::Compression compression;
    std::optional<Imf::LevelMode> tiles;
};

class ExrUnwrittenTableTest : public testing::TestWithParam<UnwrittenCase> {};

TEST_P(ExrUnwrittenTableTest, RefusesMissingChunksBeforeAllocating) {
    const UnwrittenCase& c = GetParam();
    const std::string bytes = oneValueFile(16384, c.compression, c.tiles, false);
    const LargestAllocation largest;
    const auto reader = readExr(bytes);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->status, Status::Failed);
    EXPECT_EQ(reader->error, Error::NotEnoughData) << reader->message;
    EXPECT_NE(reader->message.find("unwritten"), std::string::npos) << reader->message;
    EXPECT_TRUE(reader->textures.empty());
    if (largest.available()) {
        EXPECT_LT(largest.bytes(), size_t(1) << 20);
    }
}

INSTANTIATE_TEST_SUITE_P(ExrLoaderTest, ExrUnwrittenTableTest,
                         testing::Values(UnwrittenCase{"TiledPiz", Imf::PIZ_COMPRESSION, Imf::ONE_LEVEL},
                                         UnwrittenCase{"MipmappedZip", Imf::ZIP_COMPRESSION, Imf::MIPMAP_LEVELS},
                                         UnwrittenCase{"ScanLineDwab", Imf::DWAB_COMPRESSION, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// Images of one value compress to almost nothing and still load.
TEST(ExrLoaderTest, ReadsLargeImagesOfOneValue) {
    for (const auto& tiles : {std::optional<Imf::LevelMode>(), std::optional<Imf::LevelMode>(Imf::MIPMAP_LEVELS)}) {
        const auto reader = readExr(oneValueFile(8192, Imf::ZIP_COMPRESSION, tiles, true, 256));
        ASSERT_NE(reader, nullptr);
        EXPECT_NE(reader->status, Status::Failed) << reader->message;
        ASSERT_EQ(reader->textures.size(), 1u);
    }
}

TEST(ExrLoaderTest, RefusesStreamsThatAreNotOpenExr) {
    for (const std::string& bytes : {std::string(), std::string("v/1"), std::string("\x76\x2f\x31\x01", 4),
                                     std::string("\x89PNG\r\n\x1a\n....")}) {
        std::istringstream stream(bytes);
        OpenExrLoader reader;
        EXPECT_FALSE(reader.canLoad(stream)) << bytes.size();
    }
}

TEST(ExrLoaderTest, AdapterThrowsOnAShortReadAndKeepsPosition) {
    std::istringstream stream(std::string("abcdef"));
    StdIStream in(&stream, "short");
    char buffer[8];
    EXPECT_TRUE(in.read(buffer, 4));
    EXPECT_EQ(in.tellg(), 4u);
    EXPECT_THROW(in.read(buffer, 4), Iex::InputExc);
    EXPECT_TRUE(in.shortRead());
    in.clear();
    in.seekg(1);
    EXPECT_TRUE(in.read(buffer, 2));
    EXPECT_EQ(std::string(buffer, 2), "bc");
    StdIStream none(nullptr, "none");
    EXPECT_THROW(none.read(buffer, 1), Iex::InputExc);
    EXPECT_EQ(none.tellg(), 0u);
}

// Files made by the OpenEXR command-line tools, read through the registry.
class ExrToolFileTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("exr_tools_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    static bool haveTool(const char* name) {
        return std::filesystem::exists(std::filesystem::path("/usr/bin") / name);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    void save(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    // The paths are our own temporary files; the command has no other input.
    static int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

    static std::unique_ptr<OpenExrLoader> load(const std::string& file) {
        auto result = ImageLoader::loadFile(file, {}, 0);
        if (!result || (*result)->type() != ImageFileType::OpenExr) {
            return nullptr;
        }
        return std::unique_ptr<OpenExrLoader>(static_cast<OpenExrLoader*>(result->release()));
    }

    std::filesystem::path dir_;
};

TEST_F(ExrToolFileTest, ReadsMipmapsMadeByExrmaketiled) {
    if (!haveTool("exrmaketiled")) {
        GTEST_SKIP() << "exrmaketiled is not installed";
    }
    const TestImage image{{{0, 0}, {37, 20}}, {{"R"}, {"G"}, {"B"}, {"A"}}};
    save("in.exr", writeScanLine(image));
    // Every compression the tool offers for tiles (it has no "zips"); the lossless
    // ones are compared with what was written.
    for (const char* compression : {"none", "rle", "zip", "piz", "pxr24", "b44", "b44a", "dwaa", "dwab"}) {
        ASSERT_EQ(run("exrmaketiled -m -d -t 8 8 -z " + std::string(compression) + " " + path("in.exr") +
                      " " + path("tiled.exr")),
                  0);
        const auto reader = load(path("tiled.exr"));
        ASSERT_NE(reader, nullptr) << compression;
        ASSERT_EQ(reader->status, Status::Loaded) << reader->message;
        const auto& part = reader->parts.at(0);
        ASSERT_EQ(part.views[0].channelGroups[0].texture.mips(), 6u);
        if (std::string_view(compression).find_first_of("bdx") == std::string_view::npos) {
            EXPECT_EQ(countMismatches(part, image, image.window), 0) << compression;
        }
        EXPECT_EQ(part.attributes.at("tiles").index(), 14u);
    }
    ASSERT_EQ(run("exrmaketiled -r -t 8 8 " + path("in.exr") + " " + path("rip.exr")), 0);
    const auto ripmap = load(path("rip.exr"));
    ASSERT_NE(ripmap, nullptr);
    EXPECT_EQ(ripmap->message, "EXR tiled images with ripmaps are not currently supported");
}

TEST_F(ExrToolFileTest, ReadsPartsCombinedByExrmultipart) {
    if (!haveTool("exrmultipart")) {
        GTEST_SKIP() << "exrmultipart is not installed";
    }
    const TestImage first{{{0, 0}, {5, 3}}, {{"R"}, {"G"}, {"B"}}};
    const TestImage second{{{-2, 1}, {3, 4}}, {{"Z", F}}, Imf::PIZ_COMPRESSION};
    // Parts share their display window.
    Imf::Header secondHeader = makeHeader(second);
    secondHeader.displayWindow() = first.window;
    save("a.exr", writeScanLine(first));
    save("b.exr", writeScanLine(second, &secondHeader));
    ASSERT_EQ(
        run("exrmultipart -combine -i " + path("a.exr") + " " + path("b.exr") + " -o " + path("multi.exr")),
        0);
    const auto reader = load(path("multi.exr"));
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->status, Status::Loaded) << reader->message;
    ASSERT_EQ(reader->parts.size(), 2u);
    EXPECT_EQ(countMismatches(reader->parts[0], first, first.window), 0);
    EXPECT_EQ(countMismatches(reader->parts[1], second, second.window), 0);
    EXPECT_EQ(reader->parts[1].attributes.at("name").index(), 3u);
}

TEST_F(ExrToolFileTest, ReadsViewsJoinedByExrmultiview) {
    if (!haveTool("exrmultiview")) {
        GTEST_SKIP() << "exrmultiview is not installed";
    }
    const TestImage image{{{0, 0}, {3, 2}}, {{"R"}, {"G"}, {"B"}}};
    save("left.exr", writeScanLine(image));
    save("right.exr", writeScanLine(image));
    ASSERT_EQ(run("exrmultiview left " + path("left.exr") + " right " + path("right.exr") + " " +
                  path("views.exr")),
              0);
    const auto reader = load(path("views.exr"));
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->status, Status::Loaded) << reader->message;
    const auto& part = reader->parts.at(0);
    ASSERT_EQ(part.views.size(), 2u);
    EXPECT_EQ(part.views[0].name, "left");
    EXPECT_EQ(part.views[1].name, "right");
    EXPECT_EQ(part.views[1].channelGroups.at(0).channels[0].name, "right.R");
    EXPECT_EQ(countMismatches(part, image, image.window), 0);
}

} // namespace
