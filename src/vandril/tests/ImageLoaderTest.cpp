#include "vandril/image/DdsLoader.h"
#include "vandril/image/ImageLoader.h"
#include "vandril/image/KtxLoader.h"

#include "vandril/core/PrintableText.h"

#include "ExrTestFiles.h"
#include "ImageReaderFixtures.h"
#include "ImageTestBytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Error = ImageLoader::Error;

TEST(ImageLoaderTest, ListsTheEightExtensionGroupsInKindOrder) {
    const auto groups = ImageLoader::supportedExtensions();
    ASSERT_EQ(groups.size(), 8u);
    const std::vector<std::vector<std::string>> expected = {{"bmp"}, {"dds"}, {"exr"},         {"jpg", "jpeg"},
                                                            {"ktx"}, {"png"}, {"tiff", "tif"}, {"tga", "targa"}};
    for (size_t kind = 0; kind < expected.size(); ++kind) {
        EXPECT_EQ(std::vector<std::string>(groups[kind].begin(), groups[kind].end()), expected[kind]) << kind;
    }
    EXPECT_EQ(ImageLoader::supportedExtensions().data(), groups.data());
}

struct ExtensionCase {
    const char* name;
    std::string extension;
    ImageFileType expected;
};

class ImageLoaderExtensionTest : public testing::TestWithParam<ExtensionCase> {};

TEST_P(ImageLoaderExtensionTest, MapsToKind) {
    EXPECT_EQ(ImageLoader::typeFromExtension(GetParam().extension), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Extensions, ImageLoaderExtensionTest,
    testing::Values(ExtensionCase{"Bmp", "bmp", ImageFileType::Bmp}, ExtensionCase{"Dds", "dds", ImageFileType::Dds},
                    ExtensionCase{"ExrWithDot", ".exr", ImageFileType::OpenExr},
                    ExtensionCase{"Jpg", "jpg", ImageFileType::Jpeg}, ExtensionCase{"Jpeg", "JPEG", ImageFileType::Jpeg},
                    ExtensionCase{"Ktx", "KTX", ImageFileType::Ktx}, ExtensionCase{"Png", ".Png", ImageFileType::Png},
                    ExtensionCase{"Tiff", "tiff", ImageFileType::Tiff}, ExtensionCase{"Tif", "tif", ImageFileType::Tiff},
                    ExtensionCase{"UpperTga", "TGA", ImageFileType::Targa},
                    ExtensionCase{"DotTga", ".tga", ImageFileType::Targa},
                    ExtensionCase{"DotMixedTarga", ".Targa", ImageFileType::Targa},
                    ExtensionCase{"Jpe", "jpe", ImageFileType::Unknown},
                    ExtensionCase{"Empty", "", ImageFileType::Unknown},
                    ExtensionCase{"DotOnly", ".", ImageFileType::Unknown},
                    ExtensionCase{"TwoDots", "..dds", ImageFileType::Unknown},
                    ExtensionCase{"Longer", "ddss", ImageFileType::Unknown},
                    ExtensionCase{"SixtyFiveCharacters", std::string(65, 'a'), ImageFileType::Unknown},
                    ExtensionCase{"SixtyFourCharacters", std::string(64, 'a'), ImageFileType::Unknown}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageLoaderTest, CreatesReadersOnlyForKnownKinds) {
    const auto dds = createImageLoader(ImageFileType::Dds);
    ASSERT_TRUE(dds);
    EXPECT_EQ(dds->type(), ImageFileType::Dds);
    EXPECT_EQ(dds->status, ImageLoader::Status::None);
    EXPECT_EQ(dds->error, Error::None);
    const auto ktx = createImageLoader(ImageFileType::Ktx);
    ASSERT_TRUE(ktx);
    EXPECT_EQ(ktx->type(), ImageFileType::Ktx);
    EXPECT_FALSE(createImageLoader(ImageFileType(8)));
    EXPECT_FALSE(createImageLoader(ImageFileType::Unknown));
    EXPECT_FALSE(createImageLoader(ImageFileType(1000)));
}

TEST(ImageLoaderTest, EveryCodeHasItsText) {
    const std::vector<std::string> expected = {
        "no error",      "file not found", "failed to open file",      "failed to read file",
        "signature not recognized", "could not read header", "not enough data", "invalid data",
        "dimensions exceed limits", "unknown format", "unsupported feature", "unknown error"};
    for (uint32_t code = 0; code < expected.size(); ++code) {
        EXPECT_EQ(imageLoaderErrorText(Error(code)), expected[code]) << code;
    }
    EXPECT_EQ(imageLoaderErrorText(Error(99)), "unknown error");
}

// A temporary folder per test, removed at the end.
class ImageLoaderFileTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("imageloader-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return path;
    }

    fs::path dir_;
};

std::vector<uint8_t> ddsBytes(uint32_t width, uint32_t height) {
    std::vector<uint8_t> out = {'D', 'D', 'S', ' '};
    DdsLoader::Header h{};
    h.size = 124;
    h.flags = 0x1007;
    h.width = width;
    h.height = height;
    h.pixelFormat = {32, 0x4, image_test::fourCC("DXT1"), 0, 0, 0, 0, 0};
    image_test::appendRecord(out, h);
    const auto data = image_test::pattern((width + 3) / 4 * ((height + 3) / 4) * 8);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> ktxBytes() {
    std::vector<uint8_t> out = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
    const KtxLoader::Header h{0x04030201, 0x1401, 1, 0x1908, 0x8058, 0x1908, 1, 1, 0, 0, 1, 1, 0};
    image_test::appendRecord(out, h);
    image_test::appendU32(out, 4);
    out.insert(out.end(), {1, 2, 3, 4});
    return out;
}

TEST_F(ImageLoaderFileTest, MissingPathIsFileNotFound) {
    const auto result = ImageLoader::loadFile(dir_ / "missing.dds", {}, 0);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), Error::FileNotFound);
}

TEST_F(ImageLoaderFileTest, PathThatIsNotARegularFileFailsToOpen) {
    fs::create_directory(dir_ / "folder.dds");
    ASSERT_EQ(mkfifo((dir_ / "pipe.dds").c_str(), 0600), 0);
    fs::create_symlink(dir_ / "pipe.dds", dir_ / "link-to-pipe.png");
    for (const fs::path& path : {dir_ / "folder.dds", dir_ / "pipe.dds", dir_ / "link-to-pipe.png", fs::path("/dev/null")}) {
        // Opening a FIFO blocks until a writer comes: run the load on its own
        // thread, and if it has not come back, open the FIFO for writing to
        // release it before failing.
        auto load = std::async(std::launch::async, [&path] { return ImageLoader::loadFile(path, {}, 0); });
        if (load.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ::close(::open((dir_ / "pipe.dds").c_str(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << path << " blocked the loading thread";
        }
        const auto result = load.get();
        ASSERT_FALSE(result) << path;
        EXPECT_EQ(result.error(), Error::FailedToOpenFile) << path;
    }
}

TEST_F(ImageLoaderFileTest, EmptyFileIsUnknownFormat) {
    const auto result = ImageLoader::loadFile(write("empty.dds", {}), {}, 0);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), Error::UnknownFormat);
}

TEST_F(ImageLoaderFileTest, LoadsByExtensionAndSetsLoaded) {
    const fs::path path = write("picture.DDS", ddsBytes(8, 8));
    const auto result = ImageLoader::loadFile(path, {}, 0);
    ASSERT_TRUE(result);
    const ImageLoader& reader = **result;
    EXPECT_EQ(reader.type(), ImageFileType::Dds);
    EXPECT_EQ(reader.status, ImageLoader::Status::Loaded);
    EXPECT_EQ(reader.path, path.wstring());
    ASSERT_EQ(reader.textures.size(), 1u);
    EXPECT_EQ(reader.textures[0].sourceFormat, pixtype::Format::UNDEFINED);
    EXPECT_FALSE(reader.formatSelector);
}

TEST_F(ImageLoaderFileTest, OpensEveryKindUnderANonAsciiName) {
    // The OpenEXR and TIFF libraries take the file's name for their messages;
    // the others never see it. Each kind is read from a file named with
    // characters outside ASCII, as other programs save them.
    const fs::path images = fs::path(__FILE__).parent_path() / "data" / "image";
    const exr_test::TestImage exrImage{{{0, 0}, {3, 1}}, {{"R"}, {"G"}, {"B"}}};
    const std::string exr = exr_test::writeScanLine(exrImage);
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
        {"bmp", reader_test::fileBytes(images / "bmp" / "rgb24.bmp")},
        {"dds", ddsBytes(4, 4)},
        {"exr", std::vector<uint8_t>(exr.begin(), exr.end())},
        {"jpg", reader_test::fileBytes(images / "jpeg" / "base.jpg")},
        {"ktx", ktxBytes()},
        {"png", reader_test::fileBytes(images / "png" / "basn6a08.png")},
        {"tif", reader_test::fileBytes(images / "tiff" / "deflate.tif")},
        {"tga", reader_test::fileBytes(images / "tga" / "rle24.tga")},
    };
    for (const auto& [extension, bytes] : cases) {
        ASSERT_FALSE(bytes.empty()) << extension;
        const fs::path path = write("half \u00fc\u20ac." + extension, bytes);
        const auto result = ImageLoader::loadFile(path, {}, 0);
        ASSERT_TRUE(result) << extension;
        EXPECT_EQ((*result)->status, ImageLoader::Status::Loaded) << extension << ": " << (*result)->message;
        EXPECT_TRUE((*result)->path.ends_with(L"/half \u00fc\u20ac." + std::wstring(extension.begin(), extension.end())))
            << extension;
    }
}

TEST_F(ImageLoaderFileTest, ProbesWhenExtensionDisagreesOrIsMissing) {
    const auto misnamed = ImageLoader::loadFile(write("texture.dds", ktxBytes()), {}, 0);
    ASSERT_TRUE(misnamed);
    EXPECT_EQ((*misnamed)->type(), ImageFileType::Ktx);
    EXPECT_EQ((*misnamed)->status, ImageLoader::Status::Loaded);

    const auto bare = ImageLoader::loadFile(write("texture", ddsBytes(4, 4)), {}, 0);
    ASSERT_TRUE(bare);
    EXPECT_EQ((*bare)->type(), ImageFileType::Dds);

    const auto unknown = ImageLoader::loadFile(write("notes.txt", std::vector<uint8_t>(200, 'x')), {}, 0);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), Error::UnknownFormat);
}

TEST_F(ImageLoaderFileTest, ShortFileDoesNotSpoilLaterSignatureChecks) {
    // The KTX check reads 12 bytes and runs past the end of this 8-byte file
    // before the probe reaches the DDS reader.
    const auto result = ImageLoader::loadFile(write("short.ktx", {'D', 'D', 'S', ' ', 1, 2, 3, 4}), {}, 0);
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)->type(), ImageFileType::Dds);
    EXPECT_EQ((*result)->status, ImageLoader::Status::Failed);
    EXPECT_EQ((*result)->error, Error::CouldNotReadHeader);
}

TEST_F(ImageLoaderFileTest, BrokenFileWithMatchingSignatureGivesFailedReader) {
    std::vector<uint8_t> bytes = ddsBytes(8, 8);
    bytes.pop_back();
    const auto result = ImageLoader::loadFile(write("broken.dds", bytes), {}, 0);
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)->status, ImageLoader::Status::Failed);
    EXPECT_EQ((*result)->error, Error::NotEnoughData);
    EXPECT_EQ((*result)->textures.size(), 1u);
}

// What the viewer shows of a load: every load that did not fail, and a
// failure with missing or invalid data once the reader made a texture; any
// other failure, or one before a texture was made, shows its message only.
struct ShownCase {
    const char* name;
    ImageLoader::Status status;
    Error error;
    int textures; // 0 none, 1 an empty entry, 2 an empty entry and a texture
    bool shown;
};

class ImageLoaderShownTest : public testing::TestWithParam<ShownCase> {};

TEST_P(ImageLoaderShownTest, ShowsSuccessAndPartialReadsOnly) {
    const ShownCase& c = GetParam();
    DdsLoader reader;
    reader.status = c.status;
    reader.error = c.error;
    if (c.textures >= 1) {
        reader.addTexture(hostimg::UniqueTexture());
    }
    if (c.textures >= 2) {
        hostimg::TextureParams params;
        params.format = pixtype::Format::R8G8B8A8_UNORM;
        params.width = 2;
        params.height = 2;
        reader.addTexture(hostimg::UniqueTexture(params));
        ASSERT_FALSE(reader.textures.back().texture.empty());
    }
    EXPECT_EQ(reader.hasShownResult(), c.shown);
}

using S = ImageLoader::Status;
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageLoaderShownTest,
    testing::Values(ShownCase{"Loaded", S::Loaded, Error::None, 2, true},
                    ShownCase{"LoadedWithoutTextures", S::Loaded, Error::None, 0, true},
                    ShownCase{"NotEnoughDataWithATexture", S::Failed, Error::NotEnoughData, 2, true},
                    ShownCase{"InvalidDataWithATexture", S::Failed, Error::InvalidData, 2, true},
                    ShownCase{"NotEnoughDataBeforeATexture", S::Failed, Error::NotEnoughData, 0, false},
                    ShownCase{"InvalidDataWithAnEmptyEntry", S::Failed, Error::InvalidData, 1, false},
                    ShownCase{"OverTheLimitsWithATexture", S::Failed, Error::DimensionsExceedLimits, 2, false},
                    ShownCase{"UnknownErrorWithATexture", S::Failed, Error::UnknownError, 2, false},
                    ShownCase{"UnsupportedWithATexture", S::Failed, Error::UnsupportedFeature, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The caller hears of each texture's size as the reader makes it, before the
// texels are read: also for a file whose texels then run short.
TEST_F(ImageLoaderFileTest, TellsEachTexturesSizeBeforeItsTexelsAreRead) {
    std::vector<uint8_t> cut = ddsBytes(8, 4);
    cut.pop_back();
    for (const fs::path& path : {write("whole.dds", ddsBytes(8, 4)), write("cut.dds", cut)}) {
        std::vector<hostimg::TextureParams> told;
        const auto result = ImageLoader::loadFile(path, {}, 0, [&told](const hostimg::TextureParams& params) {
            told.push_back(params);
        });
        ASSERT_TRUE(result) << path;
        ASSERT_EQ(told.size(), 1u) << path;
        EXPECT_EQ(told[0].width, 8u) << path;
        EXPECT_EQ(told[0].height, 4u) << path;
        EXPECT_EQ(told[0].mips, 1u) << path;
        EXPECT_EQ(told[0].format, (*result)->textures.at(0).texture.storage()->params.format) << path;
    }
}

// Names and codes a reader quotes from a damaged file reach the message
// escaped (valid UTF-8, no control characters), whichever reader it is.
TEST_F(ImageLoaderFileTest, MessagesEscapeBytesFromTheFile) {
    std::vector<uint8_t> fourCC = ddsBytes(8, 8);
    const uint8_t code[] = {0x80, 0x01, 'A', 'B'};
    std::copy(std::begin(code), std::end(code), fourCC.begin() + 4 + 80); // the pixel format's fourCC

    exr_test::TestImage image;
    image.channels = {{"R"}, {"G"}};
    std::string exr = exr_test::writeScanLine(image);
    const std::string name = std::string("channels") + '\0' + "chlist";
    const size_t at = exr.find(name);
    ASSERT_NE(at, std::string::npos);
    exr[at + 8] = char(0x80); // the name's terminator, so the name runs into its type

    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        std::string quoted;
    };
    const Case cases[] = {
        {"fourcc.dds", fourCC, "'\\x80\\x01AB'"},
        {"attribute.exr", std::vector<uint8_t>(exr.begin(), exr.end()), "\"channels\\x80chlist\""},
    };
    for (const Case& c : cases) {
        const auto result = ImageLoader::loadFile(write(c.file, c.bytes), {}, 0);
        ASSERT_TRUE(result && *result) << c.file;
        const std::string& message = (*result)->message;
        EXPECT_EQ((*result)->status, ImageLoader::Status::Failed) << c.file;
        EXPECT_NE(message.find(c.quoted), std::string::npos) << c.file << ": " << message;
        EXPECT_EQ(printableText(message), message) << c.file;
    }
}

TEST_F(ImageLoaderFileTest, SelectorAnsweringTheSameFormatKeepsTextures) {
    int calls = 0;
    ImageLoader::FormatSelector selector = [&](pixtype::Format format, hostimg::TextureDimension dimension,
                                               unsigned int isArray) {
        ++calls;
        EXPECT_EQ(format, pixtype::Format::BC1_RGBA_UNORM_BLOCK);
        EXPECT_EQ(dimension, hostimg::TextureDimension::Texture2D);
        EXPECT_EQ(isArray, 0u);
        return format;
    };
    const auto result = ImageLoader::loadFile(write("kept.dds", ddsBytes(4, 4)), selector, 0);
    ASSERT_TRUE(result);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ((*result)->textures.size(), 1u);
    EXPECT_EQ((*result)->textures[0].sourceFormat, pixtype::Format::UNDEFINED);
    EXPECT_EQ((*result)->textures[0].texture.storage()->params.format, pixtype::Format::BC1_RGBA_UNORM_BLOCK);
}

TEST_F(ImageLoaderFileTest, SelectorChoiceConvertsAndRecordsTheFileFormat) {
    // An all-zero BC1 block decodes to opaque black.
    std::vector<uint8_t> bytes = ddsBytes(4, 4);
    std::fill(bytes.end() - 8, bytes.end(), 0);
    const auto selector = [](pixtype::Format, hostimg::TextureDimension, unsigned int) {
        return pixtype::Format::R8G8B8A8_UNORM;
    };
    const auto result = ImageLoader::loadFile(write("converted.dds", bytes), selector, 0);
    ASSERT_TRUE(result);
    const ImageLoader& reader = **result;
    EXPECT_EQ(reader.status, ImageLoader::Status::Loaded) << reader.message;
    ASSERT_EQ(reader.textures.size(), 1u);
    EXPECT_EQ(reader.textures[0].sourceFormat, pixtype::Format::BC1_RGBA_UNORM_BLOCK);
    const auto& texture = reader.textures[0].texture;
    EXPECT_EQ(texture.storage()->params.format, pixtype::Format::R8G8B8A8_UNORM);
    const auto texels = texture.surfaceData<uint8_t>(0, 0, 0);
    ASSERT_EQ(texels.size(), 64u);
    EXPECT_EQ(std::vector<uint8_t>(texels.begin(), texels.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 255}));
}

TEST_F(ImageLoaderFileTest, FailedConversionKeepsTheTextureAsRead) {
    const auto selector = [](pixtype::Format, hostimg::TextureDimension, unsigned int) {
        return pixtype::Format::BC7_UNORM_BLOCK; // no writer encodes blocks
    };
    const auto result = ImageLoader::loadFile(write("unconverted.dds", ddsBytes(4, 4)), selector, 0);
    ASSERT_TRUE(result);
    const ImageLoader& reader = **result;
    EXPECT_EQ(reader.status, ImageLoader::Status::Failed);
    EXPECT_EQ(reader.error, Error::UnknownError);
    EXPECT_NE(reader.message.find("Could not convert the texture from format 137 to format 149"), std::string::npos)
        << reader.message;
    EXPECT_EQ(reader.textures[0].sourceFormat, pixtype::Format::UNDEFINED);
    EXPECT_EQ(reader.textures[0].texture.storage()->params.format, pixtype::Format::BC1_RGBA_UNORM_BLOCK);
}

} // namespace
