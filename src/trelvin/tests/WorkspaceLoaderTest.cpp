#include "trelvin/app/WorkspaceLoader.h"

#include "FileText.h"
#include "WorkerGate.h"
#include "support/LogCapture.h"
#include "trelvin/workspace/WorkspaceFile.h"
#include "trelvin/workspace/WorkspaceUpgrade.h"
#include "vandril/core/TaskManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class WorkspaceLoaderTest : public testing::Test {
protected:
    WorkspaceLoaderTest() {
        static int instances = 0;
        folder = fs::temp_directory_path() /
                 ("trelvin-loader-" + std::to_string(::getpid()) + "-" + std::to_string(++instances));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    ~WorkspaceLoaderTest() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path write(const std::string& name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
        return folder / name;
    }
    // A fixture of tests/data/upgrade copied into the scratch folder.
    fs::path fixture(const std::string& name, const std::string& as = {}) {
        const fs::path target = folder / (as.empty() ? name : as);
        fs::copy_file(fs::path(TRELVIN_TEST_DATA) / "upgrade" / name, target);
        return target;
    }
    std::string written(const WorkspaceScene& scene, GraphicsApi api) {
        std::ostringstream out;
        writeWorkspaceJson(scene, api, out, folder);
        return out.str();
    }

    fs::path folder;
};

constexpr const char* kValid = R"({"graphicsApi": "zarn", "scene": {"objects": [{"id": 1, "name": "A"}]}, "version": 2})";

struct CodeCase {
    const char* name;
    const char* text;
    GraphicsApi api;
    int32_t code;
    const char* log;
};

class WorkspaceLoaderCodeTest : public WorkspaceLoaderTest, public testing::WithParamInterface<CodeCase> {};

TEST_P(WorkspaceLoaderCodeTest, ReadsTheFileOrReportsWhyNot) {
    const CodeCase& entry = GetParam();
    const fs::path path = write("w.qkzarn", entry.text);
    LogCapture log;
    const WorkspaceLoader::Result result = WorkspaceLoader::loadTask(path, entry.api);
    EXPECT_EQ(result.code, entry.code);
    EXPECT_EQ(result.scene.has_value(), entry.code == WorkspaceLoader::Loaded);
    EXPECT_EQ(result.path, path);
    EXPECT_NE(log.text().find(entry.log), std::string::npos) << log.text();
}

INSTANTIATE_TEST_SUITE_P(
    Codes, WorkspaceLoaderCodeTest,
    testing::Values(
        CodeCase{"Loaded", kValid, GraphicsApi::Direct3D11, WorkspaceLoader::Loaded, ""},
        CodeCase{"NoGraphicsApi", R"({"scene": null, "version": 2})", GraphicsApi::Direct3D11,
                 WorkspaceLoader::NoGraphicsApi, "Failed to find a valid graphics api"},
        CodeCase{"Direct3D11UnderOpenGl", kValid, GraphicsApi::OpenGL, WorkspaceLoader::Direct3D11Workspace,
                 "Opened 'zarn' workspace"},
        CodeCase{"OpenGlUnderDirect3D11", R"({"graphicsApi": "opengl", "version": 2})", GraphicsApi::Direct3D11,
                 WorkspaceLoader::OpenGLWorkspace, "Opened 'opengl' workspace when application is using 'DirectX11'"},
        CodeCase{"Malformed", R"({"graphicsApi": "zarn", )", GraphicsApi::Direct3D11, WorkspaceLoader::ParseError,
                 "Error deserializing workspace. Parse error 101."}),
    [](const testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.name); });

TEST_F(WorkspaceLoaderTest, MissingFileIsCodeOne) {
    LogCapture log;
    const WorkspaceLoader::Result result = WorkspaceLoader::loadTask(folder / "none.qkzarn", GraphicsApi::Direct3D11);
    EXPECT_EQ(result.code, WorkspaceLoader::FileMissing);
    EXPECT_FALSE(result.scene);
    EXPECT_NE(log.text().find("error: Failed to load workspace '" + (folder / "none.qkzarn").string() +
                              "'. File does not exist."),
              std::string::npos)
        << log.text();
}

TEST_F(WorkspaceLoaderTest, FolderIsCodeTwo) {
    LogCapture log;
    const WorkspaceLoader::Result result = WorkspaceLoader::loadTask(folder, GraphicsApi::Direct3D11);
    EXPECT_EQ(result.code, WorkspaceLoader::FileUnreadable);
    EXPECT_NE(log.text().find("Could not open file stream."), std::string::npos) << log.text();
}

// A file name longer than the file system allows cannot be checked
// (ENAMETOOLONG): a file-system error, which stays inside the task as code 2.
TEST_F(WorkspaceLoaderTest, FileSystemErrorWhileCheckingIsCodeTwo) {
    const fs::path tooLong = folder / (std::string(300, 'a') + ".qkzarn");
    LogCapture log;
    const WorkspaceLoader::Result result = WorkspaceLoader::loadTask(tooLong, GraphicsApi::Direct3D11);
    EXPECT_EQ(result.code, WorkspaceLoader::FileUnreadable);
    EXPECT_NE(log.text().find("Could not open file stream."), std::string::npos) << log.text();
}

TEST_F(WorkspaceLoaderTest, OlderFileTakesTheRunningApisExtension) {
    const fs::path old = write("a.qkw", kValid);
    const WorkspaceLoader::Result result = WorkspaceLoader::loadTask(old, GraphicsApi::Direct3D11);
    ASSERT_EQ(result.code, WorkspaceLoader::Loaded);
    EXPECT_EQ(result.path, folder / "a.qkzarn");
    EXPECT_FALSE(fs::exists(old));
    EXPECT_EQ(readFile(folder / "a.qkzarn"), kValid);
}

// The other workspace is never replaced, and the log says why the name stays.
TEST_F(WorkspaceLoaderTest, OlderFileKeepsItsNameWhenTheNewNameExists) {
    const fs::path old = write("a.qkw", kValid);
    write("a.qkzarn", "other");
    LogCapture log;
    const WorkspaceLoader::Result result = WorkspaceLoader::loadTask(old, GraphicsApi::Direct3D11);
    ASSERT_EQ(result.code, WorkspaceLoader::Loaded);
    EXPECT_EQ(result.path, old);
    EXPECT_TRUE(fs::exists(old));
    EXPECT_EQ(readFile(folder / "a.qkzarn"), "other");
    EXPECT_NE(log.text().find("warning: Workspace '" + old.string() + "' keeps its name: '" +
                              (folder / "a.qkzarn").string() + "' exists already."),
              std::string::npos)
        << log.text();
}

// The first request waits behind a task that holds the only worker; a second
// loader made meanwhile gets its own result, and the first task, let run
// afterwards, finishes on its own copies after its loader is gone.
TEST_F(WorkspaceLoaderTest, SecondLoaderWhileTheFirstWaitsGetsOnlyItsOwnResult) {
    const fs::path first = write("a.qkzarn", kValid);
    const fs::path second = write("b.qkzarn", kValid);
    // Outlives the workers, which log through it.
    LogCapture log;
    TaskManager tasks(1);
    WorkerGate gate(tasks, 1);
    auto abandoned = std::make_unique<WorkspaceLoader>(tasks, first, GraphicsApi::Direct3D11);
    abandoned->load();
    WorkspaceLoader replacement(tasks, second, GraphicsApi::Direct3D11);
    abandoned.reset();
    replacement.load();
    EXPECT_FALSE(replacement.ready());
    gate.open();
    ASSERT_EQ(replacement.result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    ASSERT_TRUE(replacement.ready());
    const WorkspaceLoader::Result result = replacement.take();
    EXPECT_EQ(result.path, second);
    ASSERT_TRUE(result.scene);
    EXPECT_EQ(result.scene->objects.size(), 1u);
}

// A named pipe is refused before it is opened: opening one for reading waits
// for a writer, and the worker would hold the program's exit until then.
TEST_F(WorkspaceLoaderTest, NamedPipeIsRefusedWithoutOpeningIt) {
    const fs::path pipe = folder / "pipe.qkzarn";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    LogCapture log;
    TaskManager tasks(1);
    // Lets an open that waits return (a FIFO opened read-write never blocks),
    // so that the workers can be joined when the load did wait.
    struct PipeRelease {
        const fs::path& pipe;
        ~PipeRelease() { ::close(::open(pipe.c_str(), O_RDWR)); }
    } release{pipe};
    WorkspaceLoader loader(tasks, pipe, GraphicsApi::Direct3D11);
    loader.load();
    ASSERT_EQ(loader.result.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the load waits in open";
    const WorkspaceLoader::Result result = loader.take();
    EXPECT_EQ(result.code, WorkspaceLoader::FileUnreadable);
    EXPECT_FALSE(result.scene);
    EXPECT_NE(log.text().find("error: Failed to load workspace '" + pipe.string() + "'. Not a regular file."),
              std::string::npos)
        << log.text();
}

struct UpgradeCase {
    const char* fixture;
    GraphicsApi api;
    const char* expected;
};

class WorkspaceUpgradeTest : public WorkspaceLoaderTest, public testing::WithParamInterface<UpgradeCase> {};

// Each older document is read and written again; the text is the version-2
// document the writer makes.
TEST_P(WorkspaceUpgradeTest, LoadsAsTheExpectedVersionTwoDocument) {
    const UpgradeCase& entry = GetParam();
    const WorkspaceLoader::Result result = WorkspaceLoader::loadTask(fixture(entry.fixture), entry.api);
    ASSERT_EQ(result.code, WorkspaceLoader::Loaded);
    ASSERT_TRUE(result.scene);
    const std::string text = written(*result.scene, entry.api);
    const fs::path expected = fs::path(TRELVIN_TEST_DATA) / "upgrade" / entry.expected;
    if (const char* out = std::getenv("TRELVIN_WRITE_EXPECTED")) {
        std::ofstream(fs::path(out) / entry.expected, std::ios::binary) << text;
    }
    EXPECT_EQ(text, readFile(expected)) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Documents, WorkspaceUpgradeTest,
    testing::Values(UpgradeCase{"v0-zarn.qkzarn", GraphicsApi::Direct3D11, "v0-zarn.expected.json"},
                    UpgradeCase{"v0-zarn-and-opengl.qkzarn", GraphicsApi::Direct3D11,
                                "v0-zarn-and-opengl.expected.json"},
                    UpgradeCase{"v0-no-clear-color.qkzarn", GraphicsApi::Direct3D11,
                                "v0-no-clear-color.expected.json"},
                    UpgradeCase{"v0-files.qkzarn", GraphicsApi::Direct3D11, "v0-files.expected.json"},
                    UpgradeCase{"v1-zarn.qkzarn", GraphicsApi::Direct3D11, "v1-zarn.expected.json"},
                    UpgradeCase{"v1-opengl.qkogl", GraphicsApi::OpenGL, "v1-opengl.expected.json"},
                    UpgradeCase{"v1-no-scene.qkzarn", GraphicsApi::Direct3D11, "v1-no-scene.expected.json"}),
    [](const testing::TestParamInfo<UpgradeCase>& info) {
        std::string name = info.param.expected;
        name = name.substr(0, name.find('.'));
        std::erase(name, '-');
        return name;
    });

// Without a section scene or its objects, version 0 is not upgraded: no
// "graphicsApi", so the file names no API.
TEST_F(WorkspaceLoaderTest, VersionZeroWithoutSceneOrObjectsNamesNoApi) {
    for (const char* name : {"v0-no-scene.qkzarn", "v0-no-objects.qkzarn"}) {
        LogCapture log;
        const WorkspaceLoader::Result result = WorkspaceLoader::loadTask(fixture(name), GraphicsApi::Direct3D11);
        EXPECT_EQ(result.code, WorkspaceLoader::NoGraphicsApi) << name;
        EXPECT_NE(log.text().find("Failed to find a valid graphics api when parsing the workspace."),
                  std::string::npos)
            << log.text();
    }
}

TEST_F(WorkspaceLoaderTest, StagesOfTheWrongKindBesideFilesAreATypeError) {
    LogCapture log;
    const WorkspaceLoader::Result result =
        WorkspaceLoader::loadTask(fixture("v0-stages-number.qkzarn"), GraphicsApi::Direct3D11);
    EXPECT_EQ(result.code, WorkspaceLoader::ParseError);
    EXPECT_NE(log.text().find("Error deserializing workspace. Type error"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("cannot use emplace() with number"), std::string::npos) << log.text();
}

TEST(WorkspaceUpgradeStepsTest, StepsFailWithoutChangingDocumentsTheyCannotUpgrade) {
    const char* documents[] = {R"({})", R"([1, 2])", R"({"zarn": {"camera": {}}})", R"({"opengl": {"scene": {}}})"};
    for (const char* text : documents) {
        nlohmann::json document = nlohmann::json::parse(text);
        const nlohmann::json before = document;
        EXPECT_FALSE(upgradeWorkspaceV0(document)) << text;
        EXPECT_EQ(document, before) << text;
    }
    nlohmann::json empty = nlohmann::json::object();
    EXPECT_FALSE(upgradeWorkspaceV1(empty));
    EXPECT_EQ(empty, nlohmann::json::object());
}

} // namespace
