/*
 * Tests the stage-template generators, which write one shader file per requested pipeline stage
 * into a folder from texts compiled into the binary, and the helpers that map a stage index to its
 * mask bit, file suffix and dialog filters. The fixture installs a resource manager whose file
 * cache holds the embedded shader texts, so the generators read templates as they would at run
 * time, and it gives each test an empty scratch folder. Written files are compared byte for byte
 * with the embedded text. The failure cases cover an existing name, a dangling link, a missing
 * folder, an over-long name and a file-size limit, and each checks that no file is left behind and
 * that the log or reason array carries the system's message.
 */
#include "FileText.h"
#include "ResourceTestSupport.h"
#include "embedded/trelvinShaderFiles.h"
#include "support/LogCapture.h"
#include "trelvin/templates/StageTemplates.h"
#include "vandril/app/Application.h"

#include <gtest/gtest.h>

#include <system_error>

#include <string>

#include <array>

#include <csignal>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The compiled-in text of a shader file, by its path from the source tree.
std::string embedded(std::string_view path) {
    // The search is linear and uses generic_string, so the path is compared with '/' separators
    // whatever the platform.
    for (const EmbeddedFile& file : trelvinShaderTextFiles) {
        if (file.path->generic_string() == path) {
            return std::string(reinterpret_cast<const char*>(file.data), file.size);
        }
    }
    // A path that is not compiled in yields an empty string, which is what the empty() checks in
    // FourteenShaderFilesAreCompiledIn catch.
    return {};
}

// The templates served through the application's file cache, as at run
// time, and a scratch folder for the generated files.
class StageTemplatesTest : public ::testing::Test, public ResourceFixture {
protected:
    StageTemplatesTest() {
        Application& app = *Application::instance();
        // tasks and kernel come from the ResourceFixture base, which is fully constructed before
        // this body runs.
        app.resourceManager = std::make_unique<ResourceManager>(&tasks, &kernel);
        app.resourceManager->fileCache().addFiles(trelvinShaderTextFiles);
        // The process id keeps separate test processes apart, and remove_all clears anything left
        // by an earlier run that had the same id.
        folder = fs::temp_directory_path() / ("trelvin-templates-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    ~StageTemplatesTest() override {
        Application& app = *Application::instance();
        // Resetting the manager and the API leaves no state for the next test, including the API
        // that StageBitsSuffixesAndFilters sets.
        app.resourceManager.reset();
        app.graphicsApi = GraphicsApi(0);
        std::error_code ignored;
        // The error_code overload keeps a cleanup failure from throwing out of a destructor.
        fs::remove_all(folder, ignored);
    }

    fs::path folder;
    // Collects the log output that the failure tests search through log.text().
    LogCapture log;
};

TEST_F(StageTemplatesTest, FourteenShaderFilesAreCompiledIn) {
    EXPECT_EQ(trelvinShaderTextFiles.size(), 14u);
    for (const char* language : {"hlsl", "glsl"}) {
        for (const char* file : {"Default.vs", "Default.ps"}) {
            EXPECT_FALSE(embedded(fmt::format("src/trelvin/shaders/{}/{}", language, file)).empty()) << file;
        }
    }
    // rfind with position 0 only matches at the start, so this is a starts-with check on the first
    // line.
    EXPECT_EQ(embedded("src/trelvin/shaders/glsl/template.vertex.glsl").rfind("//#version 330 compatibility\n", 0), 0u);
    EXPECT_EQ(embedded("src/trelvin/shaders/glsl/template.fragment.glsl").rfind("//#version 330 compatibility\n", 0),
              0u);
    EXPECT_EQ(embedded("src/trelvin/shaders/glsl/template.tesseval.glsl").rfind("#version 430\n", 0), 0u);
}

TEST_F(StageTemplatesTest, VertexAndPixelMaskWritesTwoFilesFromTheTemplates) {
    // Mask 17 is 0b10001, which is bit 1 (stage 0, vertex) plus bit 16 (stage 4, pixel), as
    // stageBit maps them below. The result is indexed by stage, and stages that were not written
    // are empty.
    const auto written = generateHlslStageFiles(folder, "demo", 17);
    EXPECT_EQ(written[0], folder / "demo.vertex.hlsl");
    EXPECT_EQ(written[4], folder / "demo.pixel.hlsl");
    for (size_t stage : {1u, 2u, 3u}) {
        EXPECT_TRUE(written[stage].empty()) << stage;
    }
    EXPECT_EQ(readFile(written[0]), embedded("src/trelvin/shaders/hlsl/template.vertex.hlsl"));
    EXPECT_EQ(readFile(written[4]), embedded("src/trelvin/shaders/hlsl/template.pixel.hlsl"));
    // Exactly two entries means nothing was created for stages 1 to 3.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

TEST_F(StageTemplatesTest, AllStagesUnderOpenGlUseTheGlslNames) {
    // Mask 31 is 0b11111, so all five stages are requested.
    const auto written = generateGlslStageFiles(folder, "demo", 31);
    const char* names[] = {"demo.vertex.glsl", "demo.tesscontrol.glsl", "demo.tesseval.glsl", "demo.geometry.glsl",
                           "demo.fragment.glsl"};
    const char* templates[] = {"template.vertex.glsl", "template.tesscontrol.glsl", "template.tesseval.glsl",
                               "template.geometry.glsl", "template.fragment.glsl"};
    for (size_t stage = 0; stage < 5; ++stage) {
        EXPECT_EQ(written[stage], folder / names[stage]);
        EXPECT_EQ(readFile(written[stage]), embedded(std::string("src/trelvin/shaders/glsl/") + templates[stage]));
    }
}

TEST_F(StageTemplatesTest, ExistingFileIsNeitherChangedNorReturned) {
    std::ofstream(folder / "demo.pixel.hlsl") << "mine";
    // The pre-existing pixel file is skipped while the vertex file is still written.
    const auto written = generateHlslStageFiles(folder, "demo", 17);
    EXPECT_EQ(written[0], folder / "demo.vertex.hlsl");
    EXPECT_TRUE(written[4].empty());
    EXPECT_EQ(readFile(folder / "demo.pixel.hlsl"), "mine");
}

TEST_F(StageTemplatesTest, NameWithADotKeepsIt) {
    // The stage suffix is appended to the whole name, so "a.b" is not treated as having an
    // extension to replace.
    const auto written = generateHlslStageFiles(folder, "a.b", 1);
    EXPECT_EQ(written[0], folder / "a.b.vertex.hlsl");
    EXPECT_TRUE(fs::exists(folder / "a.b.vertex.hlsl"));
}

TEST_F(StageTemplatesTest, TargetThatAppearsAsALinkIsNotFollowed) {
    // A dangling link does not exist for the check, but creating the file
    // through it would write wherever it points: the exclusive create refuses.
    const fs::path elsewhere = folder / "elsewhere.hlsl";
    fs::create_symlink(elsewhere, folder / "demo.pixel.hlsl");
    const auto written = generateHlslStageFiles(folder, "demo", 17);
    EXPECT_EQ(written[0], folder / "demo.vertex.hlsl");
    EXPECT_TRUE(written[4].empty());
    EXPECT_FALSE(fs::exists(elsewhere));
    EXPECT_NE(log.text().find(fmt::format("error: Could not generate hlsl shader template '{}'. Failed to create or "
                                          "open file for write.",
                                          (folder / "demo.pixel.hlsl").string())),
              std::string::npos)
        << log.text();
}

TEST_F(StageTemplatesTest, MissingFolderLogsEachStageAndReturnsNothing) {
    const auto written = generateGlslStageFiles(folder / "missing", "demo", 17);
    EXPECT_TRUE(written[0].empty());
    EXPECT_TRUE(written[4].empty());
    EXPECT_NE(log.text().find("Could not generate glsl shader template '" + (folder / "missing/demo.fragment.glsl").string()),
              std::string::npos)
        << log.text();
}

// Each stage that could not be written gets the system's reason, for the
// dialogs that name the file; the others get none.
TEST_F(StageTemplatesTest, UnwrittenStagesGetTheSystemsReason) {
    std::array<std::string, 5> reasons;
    // A 300-character name is longer than the usual file-name limit, so both requested stages (0
    // and 4 from mask 17) fail with ENAMETOOLONG. Stage 1 was not requested, so it gets no reason.
    const auto tooLong = generateHlslStageFiles(folder, std::string(300, 'n'), 17, &reasons);
    EXPECT_TRUE(tooLong[0].empty());
    EXPECT_EQ(reasons[0], std::make_error_code(std::errc::filename_too_long).message());
    EXPECT_EQ(reasons[4], reasons[0]);
    EXPECT_TRUE(reasons[1].empty());

    reasons = {};
    // Mask 16 requests only stage 4, so reasons[4] holds the missing folder's error.
    generateGlslStageFiles(folder / "missing", "demo", 16, &reasons);
    EXPECT_EQ(reasons[4], std::make_error_code(std::errc::no_such_file_or_directory).message());

    reasons = {};
    // The dangling link makes the exclusive create fail with EEXIST, even though fs::exists on the
    // link target reports false.
    fs::create_symlink(folder / "elsewhere.hlsl", folder / "demo.pixel.hlsl");
    const auto written = generateHlslStageFiles(folder, "demo", 17, &reasons);
    EXPECT_FALSE(written[0].empty());
    EXPECT_TRUE(reasons[0].empty());
    EXPECT_EQ(reasons[4], std::make_error_code(std::errc::file_exists).message());
    // The log line appends "Error: " and the same reason that is stored in the array.
    EXPECT_NE(log.text().find("open file for write. Error: " + reasons[4]), std::string::npos) << log.text();
}

TEST(StageFileFailureTest, TheWritesReasonThenTheLooksErrorThenTheNameTaken) {
    const std::error_code denied = std::make_error_code(std::errc::permission_denied);
    // Precedence: a non-empty write reason wins; otherwise the error code's message is used; with
    // no error at all, a fixed text is returned.
    EXPECT_EQ(stageFileFailure("File name too long", denied), "File name too long");
    EXPECT_EQ(stageFileFailure("", denied), denied.message());
    EXPECT_EQ(stageFileFailure("", {}), "something that is not a file has its name");
}

TEST_F(StageTemplatesTest, FailedWriteRemovesThePartialFile) {
    // Files may grow to 8 bytes only; the write of a longer template fails
    // (EFBIG once the signal is ignored) after the file was created.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignoring it makes the oversized write fail with EFBIG
    // instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Mask 16 writes only the pixel template, which is longer than 8 bytes.
    const auto written = generateHlslStageFiles(folder, "demo", 16);
    // The limit and handler are restored before the assertions, so later writes by the test run
    // are not capped.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(written[4].empty());
    EXPECT_FALSE(fs::exists(folder / "demo.pixel.hlsl"));
    EXPECT_NE(log.text().find("Could not generate hlsl shader template"), std::string::npos) << log.text();
}

TEST_F(StageTemplatesTest, StageBitsSuffixesAndFilters) {
    // Indexes 0 to 4 map to 1 << index. Any larger index, including UINT64_MAX, falls back to 1,
    // the vertex bit.
    const std::pair<uint64_t, uint8_t> bits[] = {{0, 1}, {1, 2}, {2, 4}, {3, 8}, {4, 16}, {5, 1}, {7, 1}, {UINT64_MAX, 1}};
    for (auto [index, bit] : bits) {
        EXPECT_EQ(stageBit(index), bit) << index;
    }
    EXPECT_EQ(stageFileSuffix(4, GraphicsApi::OpenGL), ".fragment.glsl");
    EXPECT_EQ(stageFileSuffix(4, GraphicsApi::Direct3D11), ".pixel.hlsl");
    EXPECT_EQ(stageFileSuffix(1, GraphicsApi::OpenGL), ".tesscontrol.glsl");
    // An index past 4, or an API value that is neither of the two named, gives an empty suffix.
    EXPECT_EQ(stageFileSuffix(5, GraphicsApi::Direct3D11), "");
    EXPECT_EQ(stageFileSuffix(0, GraphicsApi(3)), "");
    // Without an argument: the running API's language.
    Application::instance()->graphicsApi = GraphicsApi::OpenGL;
    EXPECT_EQ(stageFileSuffix(4), ".fragment.glsl");
    Application::instance()->graphicsApi = GraphicsApi::Direct3D11;
    // Under Direct3D11, stage 2 is the domain stage; under OpenGL, the same index is tesseval.
    EXPECT_EQ(stageFileSuffix(2), ".domain.hlsl");

    // The filters are comma-separated lists of short names and extensions for the stage, and they
    // differ by API.
    EXPECT_EQ(stageFileFilters(3, GraphicsApi::Direct3D11), "gs,geom,geometry,hlsl,gs.hlsl, geometry.hlsl");
    EXPECT_EQ(stageFileFilters(4, GraphicsApi::Direct3D11), "ps,pixel,hlsl,ps.hlsl, pixel.hlsl");
    EXPECT_EQ(stageFileFilters(0, GraphicsApi::Direct3D11), "vs,vert,vertex,hlsl,vs.hlsl,vertex.hlsl");
    EXPECT_EQ(stageFileFilters(1, GraphicsApi::OpenGL),
              "tcs,tese,control,tesscontrol,glsl,tcs.glsl,tesc.glsl,tesscontrol.glsl");
    EXPECT_EQ(stageFileFilters(2, GraphicsApi::OpenGL),
              "tes,tesc,eval,evaluation,tesseval,glsl,tes.glsl,tese.glsl,tesseval.glsl");
    EXPECT_EQ(stageFileFilters(4, GraphicsApi::OpenGL), "fs,frag,fragment,glsl,fs.glsl,frag.glsl,fragment.glsl");
    EXPECT_EQ(stageFileFilters(5, GraphicsApi::OpenGL), "");
    // GraphicsApi(0) is neither named API, so it gets no filters, as out-of-range index 5 did
    // above.
    EXPECT_EQ(stageFileFilters(0, GraphicsApi(0)), "");
}

} // namespace
