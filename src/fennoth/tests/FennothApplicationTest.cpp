// The viewer's program: command line, shader programs, opening files and the
// application's handling of documents (retiring, waiting opens, failures).

#include "platform/testsupport/ScopedEnvironment.h"
#include "fennoth/app/CommandLine.h"
#include "fennoth/app/DocumentOpening.h"
#include "fennoth/app/FennothApplication.h"
#include "fennoth/app/ShaderPrograms.h"
#include "fennoth/dds/DDSWriter.h"
#include "fennoth/document/ViewDocument.h"
#include "fennoth/ui/BottomBarUI.h"
#include "fennoth/ui/DDSExportDialog.h"
#include "fennoth/ui/FlipbookSplitUI.h"
#include "fennoth/ui/LoadingDialog.h"
#include "platform/process/ProcessLauncher.h"
#include "vandril/core/PathText.h"
#include "vandril/image/ImageLoader.h"
#include "vandril/tests/ExrTestFiles.h"

#include "DocumentFixture.h"
#include "TestTextures.h"
#include "TgaFiles.h"

#include <gtest/gtest.h>
#include <optional>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

using viewer_test::DocumentFixture;
using viewer_test::PoolGate;
using viewer_test::ScratchFiles;

namespace {

TEST(FennothCommandLineTest, MapsEachApiTextCaseSensitively) {
    const std::array<std::pair<const char*, GraphicsApi>, 9> cases{{
        {"gl", GraphicsApi::OpenGL},
        {"opengl", GraphicsApi::OpenGL},
        {"", GraphicsApi::OpenGL},
        {"Vulkan", GraphicsApi::OpenGL},
        {"zarn", GraphicsApi::Direct3D11},
        {"directx11", GraphicsApi::Direct3D11},
        {"d3d11", GraphicsApi::Direct3D11},
        {"DirectX11", GraphicsApi::OpenGL},
        {"ZARN", GraphicsApi::OpenGL},
    }};
    for (const auto& [text, api] : cases) {
        EXPECT_EQ(graphicsApiFromOption(text), api) << text;
    }
}

// Runs the program and returns its exit code and standard output.
std::pair<int, std::string> runFennoth(const std::string& arguments) {
    const std::string command = std::string(FENNOTH_PATH) + " " + arguments + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {-1, {}};
    }
    std::string output;
    std::array<char, 256> buffer;
    while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        output.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(FennothProgramTest, HelpExitsWithZeroAndCommandLineErrorsWithOne) {
    const auto [helpCode, help] = runFennoth("--help");
    EXPECT_EQ(helpCode, 0);
    EXPECT_NE(help.find("Texture Inspection Program"), std::string::npos) << help;
    EXPECT_NE(help.find("-g,--graphicsapi <api>"), std::string::npos) << help;
    EXPECT_NE(help.find("file TEXT"), std::string::npos) << help;
    // The help alone, without an error line before it.
    EXPECT_EQ(help.find("[error]"), std::string::npos) << help;
    EXPECT_EQ(runFennoth("--no-such-option").first, 1);
    EXPECT_EQ(runFennoth("a.png b.png").first, 1);
}

// The test build's hooks (a script of input events, header sections opened at
// start) are not in the shipped program: it names none of the variables that
// switch them on, nor the driver's log lines.
TEST(FennothProgramTest, HoldsNoTestHooks) {
    std::ifstream in(FENNOTH_PATH, std::ios::binary);
    const std::string program{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(program.empty()) << FENNOTH_PATH;
    for (const char* text : {"FENNOTH_TEST_SCRIPT", "FENNOTH_OPEN_SECTIONS", "Test driver:"}) {
        EXPECT_EQ(program.find(text), std::string::npos) << text;
    }
}

TEST(FennothProgramTest, AFailedStartUpIsNotReportedAsSuccess) {
    // The OpenGL plug-in is not part of the system, so its start-up fails.
    const auto [code, output] = runFennoth("-g gl");
    EXPECT_EQ(code, 1);
    EXPECT_NE(output.find("Failed to initialize application"), std::string::npos) << output;
}

TEST(ShaderProgramsTest, RequestsTwentyThreeProgramsInOrder) {
    const std::vector<ShaderDesc> programs = viewerShaderPrograms(GraphicsApi::Direct3D11);
    ASSERT_EQ(programs.size(), 23u);
    EXPECT_EQ(programs[0].name.characters(), "Texture1D_Float");
    EXPECT_EQ(programs[1].name.characters(), "Texture1D_UInt");
    EXPECT_EQ(programs[2].name.characters(), "Texture1D_Int");
    EXPECT_EQ(programs[10].name.characters(), "Texture2DArray_UInt");
    EXPECT_EQ(programs[12].name.characters(), "TextureCube_Float");
    EXPECT_EQ(programs[20].name.characters(), "Texture3D_Int");
    EXPECT_EQ(programs[21].name.characters(), "DocumentBackground");
    EXPECT_EQ(programs[22].name.characters(), "ImageBackground");

    const ShaderDesc& texture = programs[10];
    EXPECT_EQ(texture.stageFiles[0], L"src/fennoth/shaders/hlsl/Texture.vs");
    EXPECT_EQ(texture.stageFiles[4], L"src/fennoth/shaders/hlsl/Texture.ps");
    const std::vector<ShaderDefine> defines{{"TEXTURE_UINT", ""}, {"TEXTURE_2D_ARRAY", ""}};
    EXPECT_EQ(texture.stageDefines[4], defines);
    EXPECT_TRUE(texture.stageDefines[0].empty());
    EXPECT_TRUE(texture.defines.empty());

    EXPECT_TRUE(programs[21].defines.empty());
    const std::vector<ShaderDefine> image{{"IMAGE_BACKGROUND", ""}};
    EXPECT_EQ(programs[22].defines, image);
    EXPECT_EQ(programs[22].stageFiles[0], L"src/fennoth/shaders/hlsl/DocumentBackground.vs");
    EXPECT_EQ(viewerShaderPrograms(GraphicsApi::OpenGL)[22].stageFiles[4],
              L"src/fennoth/shaders/glsl/DocumentBackground.ps");
}

// The GLSL check program's arguments for one program: each stage file under
// the source tree, preceded by the program's defines and the stage's own.
void appendGlslCheckArguments(const ShaderDesc& desc, std::vector<std::string>& argv) {
    static constexpr std::array<const char*, kShaderStageCount> kStageNames{"vert", "tesc", "tese", "geom",
                                                                            "frag"};
    for (size_t stage = 0; stage < kShaderStageCount; ++stage) {
        if (desc.stageFiles[stage].empty()) {
            continue;
        }
        for (const std::vector<ShaderDefine>* defines : {&desc.defines, &desc.stageDefines[stage]}) {
            for (const ShaderDefine& define : *defines) {
                argv.push_back("-D" + define.name + (define.value.empty() ? "" : "=" + define.value));
            }
        }
        const std::filesystem::path file =
            std::filesystem::path(SUITE_SOURCE_DIR) / pathFromWide(desc.stageFiles[stage]);
        argv.push_back(std::string(kStageNames[stage]) + "=" + pathToUtf8(file));
    }
}

// The OpenGL back end is not part of the system, but its compiled-in GLSL set
// is: every program the viewer requests under OpenGL, with its defines,
// compiles and links in the GLSL front end.
TEST(ShaderProgramsTest, EveryGlslProgramCompilesAndLinksWithItsDefines) {
    const std::vector<ShaderDesc> programs = viewerShaderPrograms(GraphicsApi::OpenGL);
    std::vector<std::string> argv{GLSL_STAGE_CHECK_PATH};
    for (const ShaderDesc& desc : programs) {
        if (argv.size() > 1) {
            argv.push_back("--");
        }
        appendGlslCheckArguments(desc, argv);
    }
    const auto run = platform::systemProcessLauncher().run(argv);
    ASSERT_TRUE(run.has_value()) << run.error().message();
    EXPECT_EQ(run->exitCode, 0) << run->output;
    size_t linked = 0;
    for (size_t at = run->output.find("linked "); at != std::string::npos;
         at = run->output.find("linked ", at + 1)) {
        ++linked;
    }
    EXPECT_EQ(linked, programs.size()) << run->output;
}

TEST(LoadingDialogTest, DotsChangeEveryHalfSecondAndStartOver) {
    constexpr int64_t kHalfSecond = 5'000'000;
    EXPECT_EQ(ui::LoadingDialog::text("photo.png", 0), "Loading photo.png .");
    EXPECT_EQ(ui::LoadingDialog::text("photo.png", kHalfSecond - 1), "Loading photo.png .");
    EXPECT_EQ(ui::LoadingDialog::text("photo.png", kHalfSecond), "Loading photo.png ..");
    EXPECT_EQ(ui::LoadingDialog::text("photo.png", 2 * kHalfSecond), "Loading photo.png ...");
    EXPECT_EQ(ui::LoadingDialog::text("photo.png", 3 * kHalfSecond), "Loading photo.png .");
    EXPECT_EQ(ui::LoadingDialog::text("100%.png", 0), "Loading 100%.png .");
}

TEST(FennothApplicationTest, OpenFiltersHaveOneGroupPerLoader) {
    const std::vector<std::string> expected{"bmp", "dds", "exr", "jpg;jpeg", "ktx", "png", "tiff;tif", "tga;targa"};
    EXPECT_EQ(FennothApplication::openFilterGroups(), expected);
}

class DocumentOpeningTest : public testing::Test, public DocumentFixture {
protected:
    ~DocumentOpeningTest() override { Application::instance()->taskManager.processCallbacks(); }

    std::filesystem::path write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path path = files.folder / std::filesystem::path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    ScratchFiles files;
};

TEST_F(DocumentOpeningTest, EachFailureGivesItsMessageAndNoDocument) {
    const std::filesystem::path folder = files.folder;
    const std::filesystem::path unknown = write("notes.xyz", std::string(64, 'q'));
    const std::filesystem::path bare = write("notes", std::string(64, 'q'));
    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    const std::vector<Case> cases{
        {folder / "missing.dds", "File '" + (folder / "missing.dds").string() + "' not found."},
        {folder / "m\xc3\xbc\xc3\x9fig.png", "File '" + (folder / "m\xc3\xbc\xc3\x9fig.png").string() + "' not found."},
        {folder, "File '" + folder.string() + "' could not be opened."},
        {unknown, "File format '.xyz' not supported"},
        {bare, "File format not supported or could not identify the format for '" + bare.string() + "'"},
    };
    for (const Case& c : cases) {
        OpenedDocument opened = openDocument(nullptr, 0, c.path);
        EXPECT_EQ(opened.document, nullptr) << c.path;
        EXPECT_EQ(opened.message, c.message);
    }
}

// A file with an extension we read that no reader takes is empty or
// damaged, not of an unsupported format: every extension of every kind, for
// an empty file, a text file and bytes that no signature matches. Without an
// extension an empty file says so too.
TEST_F(DocumentOpeningTest, EmptyAndDamagedFilesSaySoForEveryKnownExtension) {
    const char* const kinds[] = {"BMP", "DDS", "OpenEXR", "JPEG", "KTX", "PNG", "TIFF", "Targa"};
    const std::string text = "This is a text file, not an image.\n";
    std::string repeated;
    for (int i = 0; i < 20; ++i) {
        repeated += text;
    }
    const auto groups = ImageLoader::supportedExtensions();
    for (size_t kind = 0; kind < groups.size(); ++kind) {
        for (const std::string& extension : groups[kind]) {
            struct Content {
                const char* name;
                std::string bytes;
                std::string said;
            };
            const std::string damaged = std::string("is damaged or is not a ") + kinds[kind] + " file.";
            const Content contents[] = {
                {"empty", "", "is empty."},
                {"text", repeated, damaged},
                {"zeros", std::string(300, '\0'), damaged},
                {"short text", "oops", damaged},
            };
            for (const Content& c : contents) {
                const auto path = write(std::string(c.name) + "." + extension, c.bytes);
                OpenedDocument opened = openDocument(nullptr, 0, path);
                EXPECT_EQ(opened.document, nullptr) << path;
                EXPECT_EQ(opened.message, "File '" + path.string() + "' " + c.said);
            }
        }
    }
    const auto bare = write("empty", "");
    EXPECT_EQ(openDocument(nullptr, 0, bare).message, "File '" + bare.string() + "' is empty.");
    const auto unknown = write("empty.xyz", "");
    EXPECT_EQ(openDocument(nullptr, 0, unknown).message, "File format '.xyz' not supported");
}

// The dialog names the limit an image exceeds, not an unknown error.
TEST_F(DocumentOpeningTest, AnImageOverTheSizeLimitSaysWhichLimit) {
    // A PNG header claiming 100000 x 100000 pixels (8-bit RGB), an empty IDAT, IEND.
    const std::string huge("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x02\0\0\0"
                           "\x27\x30\x9c\x9f\0\0\0\0IDAT\x35\xaf\x06\x1e\0\0\0\0IEND\xae\x42\x60\x82",
                           57);
    const std::filesystem::path path = write("huge.png", huge);
    OpenedDocument opened = openDocument(nullptr, kLoadFlagFourChannels, path);
    EXPECT_EQ(opened.document, nullptr);
    EXPECT_EQ(opened.message, "File '" + path.string() +
                                  "' cannot be shown: Image width of 100000 pixels is greater than the max supported "
                                  "width of 16384 pixels."
                                  " The limit is this program's, not a fault of the file.");
}

TEST_F(DocumentOpeningTest, AFileThatReadsGivesADocumentAndNoMessage) {
    const auto path = files.targa("gr\xc3\xbcn.tga", 4, 2, false, std::vector<uint8_t>(32, 7));
    OpenedDocument opened = openDocument(nullptr, 0, path);
    ASSERT_NE(opened.document, nullptr);
    EXPECT_TRUE(opened.message.empty()) << opened.message;
    EXPECT_EQ(opened.document->path, path);
    ASSERT_EQ(opened.document->textures.size(), 1u);
}

TEST_F(DocumentOpeningTest, ATruncatedFileShowsWhatWasDecodedWithItsMessage) {
    const auto targa = files.targa("cut.tga", 16, 16, false, std::vector<uint8_t>(16 * 16 * 4, 9));
    auto texture = viewer_test::makeTexture(pixtype::Format::R8G8B8A8_UNORM, 16, 16);
    const std::filesystem::path dds = files.folder / "cut.dds";
    ASSERT_TRUE(writeDdsFile(hostimg::TextureView(texture), dds));
    const std::string suffix = " Attempting to show as much of the image as possible.";
    // The DDS reader's message ends in a full stop of its own; the text that
    // follows begins after a single one.
    struct Case {
        std::filesystem::path full;
        size_t keep;
        std::string message;
    };
    // A PNG file one byte short of its end holds every row.
    const std::filesystem::path png = std::filesystem::path(IMAGE_DATA_DIR) / "png" / "basn2c16.png";
    const Case cases[] = {
        {targa, 18 + 16 * 16 * 2, ""},
        {png, std::filesystem::file_size(png) - 1, ""},
        {dds, 128 + 100,
         "File '" + (files.folder / "half.dds").string() +
             "' is damaged: Prematurely reached the end of the file. Expected the file to have 1024 bytes of texture "
             "data, but only had 100 bytes." + suffix},
    };
    for (const Case& c : cases) {
        std::string bytes;
        {
            std::ifstream file(c.full, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(file), {});
        }
        const std::filesystem::path cut = write("half" + c.full.extension().string(), bytes.substr(0, c.keep));
        OpenedDocument opened = openDocument(nullptr, 0, cut);
        ASSERT_NE(opened.document, nullptr) << opened.message;
        ASSERT_GT(opened.message.size(), suffix.size() + 1);
        EXPECT_EQ(opened.message.substr(opened.message.size() - suffix.size() - 1), "." + suffix);
        EXPECT_EQ(opened.message.find(".."), std::string::npos) << opened.message;
        if (!c.message.empty()) {
            EXPECT_EQ(opened.message, c.message);
        }
    }
}

// A KTX file that ends inside its image data keeps the texture read so far in
// its reader, but it is not a partial read: the viewer shows its message only.
TEST_F(DocumentOpeningTest, AKtxFileCutInsideItsLevelShowsItsMessageOnly) {
    const std::filesystem::path whole = std::filesystem::path(IMAGE_DATA_DIR) / "rgb8.ktx";
    std::string bytes;
    {
        std::ifstream file(whole, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), {});
    }
    ASSERT_GT(bytes.size(), 100u);
    const std::filesystem::path cut = write("cut.ktx", bytes.substr(0, bytes.size() - 100));
    OpenedDocument opened = openDocument(nullptr, 0, cut);
    EXPECT_EQ(opened.document, nullptr);
    const std::string said = "File '" + cut.string() + "' cannot be shown: Prematurely reached the end of the file.";
    EXPECT_EQ(opened.message.substr(0, said.size()), said) << opened.message;
    EXPECT_EQ(opened.message.find("Attempting"), std::string::npos) << opened.message;
}

// The bytes of `file` with the four int32 of its header attribute `name`
// (a box2i: min x, min y, max x, max y) replaced by `box`.
std::string withBox(std::string file, const std::string& name, const std::array<int32_t, 4>& box) {
    const std::string key = name + std::string(1, '\0') + "box2i" + std::string(1, '\0');
    const size_t at = file.find(key);
    EXPECT_NE(at, std::string::npos) << name;
    if (at != std::string::npos) {
        std::memcpy(file.data() + at + key.size() + 4, box.data(), sizeof box);
    }
    return file;
}

// The bytes of a single-part file's header: magic and version, then
// attributes (name, type, int32 size, value) up to an empty name.
size_t exrHeaderSize(const std::string& file) {
    size_t at = 8;
    while (at < file.size() && file[at] != '\0') {
        const size_t type = file.find('\0', at) + 1;
        const size_t sizeField = file.find('\0', type) + 1;
        int32_t size = 0;
        std::memcpy(&size, file.data() + sizeField, 4);
        at = sizeField + 4 + size_t(size);
    }
    return at + 1;
}

// Damaged OpenEXR files that stop the reader (not enough or invalid data)
// before it made any texture: a failed read, told with the reader's own
// words, and no empty document.
TEST_F(DocumentOpeningTest, ADamagedOpenExrWithoutTexturesIsAFailedRead) {
    exr_test::TestImage image;
    image.window = {{0, 0}, {15, 7}};
    image.channels = {{"R"}, {"G"}, {"B"}};
    const std::string good = exr_test::writeScanLine(image);
    const size_t header = exrHeaderSize(good);
    ASSERT_GT(header, 8u);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"TruncatedHeader", good.substr(0, 40)},
        {"HeaderOnly", good.substr(0, header)},
        {"CutInTheOffsetTable", good.substr(0, header + 4)},
        {"AbsurdDataWindow", withBox(good, "dataWindow", {0, 0, 2'000'000'000, 2'000'000'000})},
        {"InvertedDataWindow", withBox(good, "dataWindow", {15, 7, 0, 0})},
        {"FarDataWindow", withBox(good, "dataWindow", {-2'000'000'000, 0, 2'000'000'000, 7})},
    };
    int sawPartialError = 0;
    for (const Case& c : cases) {
        const std::filesystem::path path = write(std::string(c.name) + ".exr", c.bytes);
        const ImageLoadResult read = ImageLoader::loadFile(path, {}, 0);
        ASSERT_TRUE(read && *read) << c.name;
        const ImageLoader& reader = **read;
        EXPECT_EQ(reader.status, ImageLoader::Status::Failed) << c.name;
        const bool anyTexture = std::any_of(reader.textures.begin(), reader.textures.end(),
                                            [](const ImageLoader::LoadedTexture& t) { return !t.texture.empty(); });
        EXPECT_FALSE(anyTexture) << c.name;
        sawPartialError += reader.error == ImageLoader::Error::NotEnoughData ||
                           reader.error == ImageLoader::Error::InvalidData;
        OpenedDocument opened = openDocument(nullptr, 0, path);
        EXPECT_EQ(opened.document, nullptr) << c.name;
        EXPECT_NE(opened.message.find(reader.message), std::string::npos) << c.name << ": " << opened.message;
        // Named once: the library's words name some files already.
        EXPECT_NE(opened.message.find(path.string()), std::string::npos) << c.name << ": " << opened.message;
        EXPECT_EQ(opened.message.find(path.string()), opened.message.rfind(path.string())) << opened.message;
        EXPECT_EQ(opened.message.find("Attempting"), std::string::npos) << c.name << ": " << opened.message;
        EXPECT_FALSE(opened.message.empty()) << c.name;
    }
    // The rows reach the reader's partial-read errors, not only other failures.
    EXPECT_GT(sawPartialError, 0);
}

// A CMYK JPEG is refused with words that say so, as its dialog's text.
TEST_F(DocumentOpeningTest, ACmykJpegSaysCmykIsNotSupported) {
    std::vector<uint8_t> pixels(8 * 8 * 4, 90);
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(tjCompress2(handle, pixels.data(), 8, 0, 8, TJPF_CMYK, &jpeg, &size, TJSAMP_444, 90, 0), 0);
    const std::string bytes(reinterpret_cast<const char*>(jpeg), size);
    tjFree(jpeg);
    tjDestroy(handle);
    const std::filesystem::path path = write("print.jpg", bytes);
    OpenedDocument opened = openDocument(nullptr, 0, path);
    EXPECT_EQ(opened.document, nullptr);
    EXPECT_EQ(opened.message, "File '" + path.string() + "' cannot be shown: CMYK JPEG images are not supported.");
}

// The CRC-32 of a PNG chunk's type and data.
uint32_t pngCrc(std::string_view bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= uint8_t(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

std::string bigEndian32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string pngChunk(const std::string& type, const std::string& data) {
    return bigEndian32(uint32_t(data.size())) + type + data + bigEndian32(pngCrc(type + data));
}

// A refused file, whichever reader refuses it and however, is named in the
// message beside the reader's reason; a reader that gives no words gets its
// code's text. Among them the PNG suite's xd9n2c08.png (an IHDR of bit depth
// 99), whose reason is the library's alone.
TEST_F(DocumentOpeningTest, EveryRefusalNamesTheFileAndTheReason) {
    const std::string signature("\x89PNG\r\n\x1a\n", 8);
    const std::string ihdrDepth99 = bigEndian32(32) + bigEndian32(32) + std::string{char(99), 2, 0, 0, 0};
    const std::string badIhdr = signature + pngChunk("IHDR", ihdrDepth99) + pngChunk("IEND", "");
    // A grey Targa header that declares 32 bits per pixel, with its pixels.
    std::string grey32{0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0};
    grey32 += std::string(16, '\x40');
    // A PNG whose text chunk claims 0x7FFFFFF0 bytes: the reader skips text
    // it does not show, and the file ends inside it.
    const std::string hugeText =
        signature + pngChunk("IHDR", bigEndian32(1) + bigEndian32(1) + std::string{8, 0, 0, 0, 0}) +
        bigEndian32(0x7FFFFFF0) + "tEXt" + std::string("Comment\0hello worl", 18);
    struct Case {
        const char* name;
        std::string bytes;
        std::string reason;
    };
    const Case cases[] = {
        {"xd9n2c08.png", badIhdr, "Invalid IHDR data"},
        {"grey32.tga", grey32, "The grey tga image has 32 bits per pixel; grey images have 8 or 16."},
        {"text.png", hugeText, "Unexpected end of file: expected 1024 more bytes, got 18."},
    };
    for (const Case& c : cases) {
        const std::filesystem::path path = write(c.name, c.bytes);
        OpenedDocument opened = openDocument(nullptr, 0, path);
        EXPECT_EQ(opened.document, nullptr) << c.name;
        EXPECT_EQ(opened.message, "File '" + path.string() + "' cannot be shown: " + c.reason);
    }
}

class FennothApplicationDocumentTest : public testing::Test, public DocumentFixture {
protected:
    FennothApplicationDocumentTest() { app.application = Application::instance(); }
    ~FennothApplicationDocumentTest() override { Application::instance()->taskManager.processCallbacks(); }

    std::unique_ptr<Document> documentWithTexture() {
        auto document = std::make_unique<Document>();
        ImageLoader::LoadedTexture loaded;
        loaded.texture = viewer_test::makeTexture(pixtype::Format::R8G8B8A8_UNORM, 8, 8);
        document->addTexture(std::move(loaded), pixtype::Format::R8G8B8A8_UNORM);
        return document;
    }

    // Frames until the open in flight is adopted.
    void finishOpen() {
        while (app.openFuture.valid()) {
            app.openFuture.wait();
            app.update();
        }
    }

    ScratchFiles files;
    FennothApplication app{{}};
};

TEST_F(FennothApplicationDocumentTest, AReplacedDocumentWithRunningValueRangesIsRetiredUntilTheyEnd) {
    PoolGate gate(Application::instance()->taskManager);
    app.replaceDocument(documentWithTexture());
    ASSERT_TRUE(app.document->hasPendingWork());
    Document* first = app.document.get();
    app.replaceDocument(nullptr);
    ASSERT_EQ(app.retiredDocuments.size(), 1u);
    EXPECT_EQ(app.retiredDocuments[0].get(), first);
    EXPECT_EQ(first->ui, nullptr);
    EXPECT_EQ(app.bottomBar.document, nullptr);
    EXPECT_EQ(app.menuBar->document, nullptr);
    app.update();
    EXPECT_EQ(app.retiredDocuments.size(), 1u);
    gate.open();
    first->textures[0]->waitForValueRanges();
    app.update();
    EXPECT_TRUE(app.retiredDocuments.empty());
}

// An open has the GPU storage of its file's first texture reserved once the
// reader has sized it (in the format it is shown in), for the document's
// renderer to fill, and frees what the renderer did not take the frame after
// the document was adopted.
TEST_F(FennothApplicationDocumentTest, AnOpenReservesItsTexturesStorageWhileTheFileIsRead) {
    struct InstalledKernel {
        explicit InstalledKernel(std::shared_ptr<RenderKernel> kernel) {
            Application::instance()->renderKernel = std::move(kernel);
        }
        ~InstalledKernel() { Application::instance()->renderKernel.reset(); }
    } installed(kernel);
    const auto path = files.targa("one.tga", 4, 2, false, std::vector<uint8_t>(32, 7));
    app.pendingPath = path;
    app.deferredOpenDocument();
    ASSERT_TRUE(app.openFuture.valid());
    app.openFuture.wait();
    // The reader told the size while it read; this frame reserves, then adopts.
    app.update();
    ASSERT_NE(app.document, nullptr);
    ASSERT_EQ(kernel->reservations.size(), 1u);
    const hostimg::TextureParams& shown = app.document->textures[0]->texture.storage()->params;
    EXPECT_EQ(kernel->reservations[0].width, 4u);
    EXPECT_EQ(kernel->reservations[0].height, 2u);
    EXPECT_EQ(kernel->reservations[0].format, shown.format);
    EXPECT_EQ(kernel->reservationDrops, 0);
    takeRenderersIn();
    app.update();
    EXPECT_EQ(kernel->reservationDrops, 1);
    app.update();
    EXPECT_EQ(kernel->reservations.size(), 1u);
    EXPECT_EQ(kernel->reservationDrops, 1);
}

// The loop draws fewer frames only while an open runs and nothing but its
// loading dialog would change: not once the reader has sized a texture that
// is not reserved yet, not while a shown document's value ranges still run,
// and not once the open has finished.
TEST_F(FennothApplicationDocumentTest, OnlyWaitingWhileAnOpenRunsAndNothingElseChanges) {
    struct InstalledKernel {
        explicit InstalledKernel(std::shared_ptr<RenderKernel> kernel) {
            Application::instance()->renderKernel = std::move(kernel);
        }
        ~InstalledKernel() { Application::instance()->renderKernel.reset(); }
    } installed(kernel);
    EXPECT_FALSE(app.onlyWaiting()); // nothing is opening
    std::promise<std::unique_ptr<Document>> opening;
    app.openFuture = opening.get_future();
    app.openingTexture = std::make_shared<FennothApplication::OpeningTexture>();
    EXPECT_TRUE(app.onlyWaiting());
    {
        std::lock_guard lock(app.openingTexture->mutex);
        hostimg::TextureParams params;
        params.format = pixtype::Format::R8G8B8A8_UNORM;
        params.width = 4;
        params.height = 2;
        app.openingTexture->params = params;
    }
    EXPECT_FALSE(app.onlyWaiting()); // the next frame reserves its storage
    app.update();
    ASSERT_EQ(kernel->reservations.size(), 1u);
    EXPECT_TRUE(app.onlyWaiting());
    {
        PoolGate gate(Application::instance()->taskManager);
        app.document = documentWithTexture();
        ASSERT_TRUE(app.document->hasPendingWork());
        EXPECT_FALSE(app.onlyWaiting());
        gate.open();
        app.document->textures[0]->waitForValueRanges();
    }
    EXPECT_TRUE(app.onlyWaiting());
    opening.set_value(nullptr);
    EXPECT_FALSE(app.onlyWaiting()); // the next frame adopts
    app.update();
    EXPECT_FALSE(app.openFuture.valid());
    EXPECT_FALSE(app.onlyWaiting());
}

TEST_F(FennothApplicationDocumentTest, ASecondOpenWaitsForTheOneInFlight) {
    const auto path = files.targa("one.tga", 4, 2, false, std::vector<uint8_t>(32, 7));
    PoolGate gate(Application::instance()->taskManager);
    app.pendingPath = path;
    app.update();
    EXPECT_TRUE(app.pendingPath.empty());
    EXPECT_TRUE(app.openFuture.valid());
    EXPECT_EQ(app.loadingDialog.name, "one.tga");
    app.pendingPath = files.folder / "two.tga";
    app.update();
    EXPECT_EQ(app.pendingPath, files.folder / "two.tga");
    gate.open();
    app.openFuture.wait();
    app.update();
    ASSERT_NE(app.document, nullptr);
    EXPECT_EQ(app.document->path, path);
    EXPECT_EQ(app.bottomBar.document, app.document.get());
    EXPECT_EQ(app.menuBar->document, app.document.get());
    EXPECT_EQ(static_cast<ViewDocument*>(app.document.get())->openRequest, &app.pendingPath);
    // The waiting path starts its open in the frame after the first was adopted.
    EXPECT_FALSE(app.openFuture.valid());
    PoolGate second(Application::instance()->taskManager);
    app.update();
    EXPECT_TRUE(app.openFuture.valid());
    EXPECT_TRUE(app.pendingPath.empty());
    second.open();
    finishOpen();
    EXPECT_EQ(app.document, nullptr); // "two.tga" does not exist
}

TEST_F(FennothApplicationDocumentTest, NothingReplacesTheDocumentWhileADialogViewsIt) {
    auto dialog = std::make_shared<ui::LoadingDialog>();
    dialog->id = 7; // as if registered
    app.documentDialogs.push_back(dialog);
    app.pendingPath = files.folder / "next.png";
    app.newFileRequested = true;
    app.update();
    EXPECT_FALSE(app.openFuture.valid());
    EXPECT_TRUE(app.newFileRequested);
    dialog->id = 0; // closed
    app.update();
    EXPECT_FALSE(app.newFileRequested);
    EXPECT_NE(app.document, nullptr);
    EXPECT_FALSE(app.pendingPath.empty()); // it waits for the frame after the new file
    app.update();
    EXPECT_TRUE(app.pendingPath.empty());
    finishOpen();
}

TEST_F(FennothApplicationDocumentTest, NewFileDialogIsPrefilledAndItsCreateRequestIsTakenOnce) {
    app.replaceDocument(documentWithTexture());
    ASSERT_TRUE(app.menuBar->actions.newFile);
    std::shared_ptr<NewFileUI> dialog = app.makeNewFileDialog();
    EXPECT_EQ(dialog->width, 8u);
    EXPECT_FALSE(dialog->srgb);
    dialog->width = 16;
    dialog->createAction(dialog->params());
    dialog->close();
    EXPECT_TRUE(app.newFileRequested);
    EXPECT_EQ(app.newFileParams.width, 16u);
    app.update();
    EXPECT_FALSE(app.newFileRequested);
    ASSERT_NE(app.document, nullptr);
    ASSERT_FALSE(app.document->textures.empty());
    EXPECT_EQ(app.document->textures[0]->texture.storage()->params.width, 16u);
}

TEST_F(FennothApplicationDocumentTest, APathWithoutAFileNameStillNamesTheLoadingDialog) {
    app.pendingPath = files.folder.string() + "/";
    app.update();
    EXPECT_EQ(app.loadingDialog.name, files.folder.string() + "/");
    finishOpen();
    EXPECT_EQ(app.document, nullptr);
}

// The document of a relative path (as the command line gives it) knows its
// file by an absolute path, so that the tool dialogs write beside it.
TEST_F(FennothApplicationDocumentTest, ARelativePathOpensAsAnAbsoluteOne) {
    const auto path = files.targa("photo.tga", 4, 2, false, std::vector<uint8_t>(32, 7));
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(files.folder);
    app.pendingPath = "photo.tga";
    app.update();
    std::filesystem::current_path(before);
    finishOpen();
    ASSERT_NE(app.document, nullptr);
    EXPECT_EQ(app.document->path, path);
    TaskManager tasks(1);
    const std::filesystem::path folders[] = {files.folder};
    ui::DDSExportDialog exporter(hostimg::TextureView(app.document->textures[0]->texture), app.document->path, tasks,
                                 folders);
    EXPECT_EQ(exporter.params.outputFolder, files.folder);
    FlipbookSplitUI flipbook(hostimg::TextureView(app.document->textures[0]->texture), nullptr, app.document->path);
    EXPECT_EQ(flipbook.cellFolder(), files.folder);
}

// At exit the application waits for every task: an export whose converter
// never ends is stopped first (its tool killed), so that the wait ends.
TEST_F(FennothApplicationDocumentTest, LeavingStopsARunningExport) {
    std::optional<testing_support::ScopedEnvironment> hang(std::in_place, "TEXCONV_STANDIN_HANG", "1");
    app.replaceDocument(documentWithTexture());
    const std::filesystem::path folders[] = {std::filesystem::path(STAND_IN_CONVERTER_PATH).parent_path()};
    auto dialog = std::make_shared<ui::DDSExportDialog>(hostimg::TextureView(app.document->textures[0]->texture),
                                                        std::filesystem::path(), Application::instance()->taskManager,
                                                        folders);
    dialog->helpFuture.wait();
    std::snprintf(dialog->outputPath.data(), dialog->outputPath.size(), "%s", files.folder.c_str());
    dialog->params.outputFolder = files.folder;
    dialog->params.format = 28;
    dialog->started = true;
    dialog->future = Application::instance()->taskManager.addTask(0, [&dialog = *dialog] {
        dialog.converter.convert(dialog.view, {}, dialog.params);
        return dialog.converter.result();
    });
    auto leaving = std::make_unique<FennothApplication>(std::filesystem::path());
    leaving->application = Application::instance();
    leaving->showDocumentDialog(dialog);
    leaving.reset();
    EXPECT_TRUE(dialog->converter.stopRequested());
    hang.reset();
    dialog.reset(); // its own stop ends the tool had the application not
}

TEST_F(FennothApplicationDocumentTest, AnExceptionFromTheOpenLeavesNoDocument) {
    app.replaceDocument(std::make_unique<Document>());
    std::promise<std::unique_ptr<Document>> failing;
    failing.set_exception(std::make_exception_ptr(std::runtime_error("disk gone")));
    app.openFuture = failing.get_future();
    app.openingPath = "lost.png";
    app.update();
    EXPECT_FALSE(app.openFuture.valid());
    EXPECT_EQ(app.document, nullptr);
}

TEST_F(FennothApplicationDocumentTest, IntegerValuesReadExactlyAndFloatsWithSixDecimals) {
    DocumentTexture integer(viewer_test::makeTexture(pixtype::Format::R32_UINT, 4, 4), pixtype::Format::R32_UINT, "i",
                            Application::instance()->taskManager);
    integer.hoveredTexel.valid = true;
    integer.hoveredValue = pixtype::Vec4<uint32_t>{16777217u, 0u, 0u, 1u};
    integer.hoveredColor = {16777216.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_EQ(BottomBarUI::valueText(integer), "R: 16777217 G: 0 B: 0 A: 1");
    EXPECT_EQ(BottomBarUI::texelText(integer), "0, 0 (0.000000, 0.000000)");

    DocumentTexture normal(viewer_test::makeTexture(pixtype::Format::R8G8B8A8_UNORM, 4, 4),
                           pixtype::Format::R8G8B8A8_UNORM, "n", Application::instance()->taskManager);
    normal.hoveredColor = {0.5f, 0.25f, 1.0f, 1.0f};
    normal.hoveredTexel = {3, 2, 0, 0.875f, 0.625f, 0.0f, 0, 0, 0, true};
    EXPECT_EQ(BottomBarUI::valueText(normal), "R: 0.500000 G: 0.250000 B: 1.000000 A: 1.000000");
    EXPECT_EQ(BottomBarUI::texelText(normal), "3, 2 (0.875000, 0.625000)");

    DocumentTexture volume(viewer_test::makeTexture(pixtype::Format::R8G8B8A8_UNORM, 4, 4, 4, 3),
                           pixtype::Format::R8G8B8A8_UNORM, "v", Application::instance()->taskManager);
    volume.hoveredTexel = {1, 1, 3, 0.375f, 0.375f, 0.875f, 0, 0, 0, true};
    EXPECT_EQ(BottomBarUI::texelText(volume), "1, 1, 3 (0.375000, 0.375000, 0.875000)");
    volume.hoveredTexel.mip = 2; // one slice at mip 2
    EXPECT_EQ(BottomBarUI::texelText(volume), "1, 1, 0 (0.375000, 0.375000, 0.000000)");
    // The zoom slider: 100 % is step 11 of 0 .. 22; without a renderer, 0.
    EXPECT_EQ(BottomBarUI::zoomSliderValue(integer.renderer.get()), 11);
    integer.renderer->setZoomPercent(3200.0f);
    EXPECT_EQ(BottomBarUI::zoomSliderValue(integer.renderer.get()), 22);
    EXPECT_EQ(BottomBarUI::zoomSliderValue(nullptr), 0);
    integer.waitForValueRanges();
    normal.waitForValueRanges();
    volume.waitForValueRanges();
}

} // namespace
