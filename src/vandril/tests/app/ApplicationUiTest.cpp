#include "vandril/app/Application.h"

#include "vandril/core/FileCache.h"
#include "vandril/render/ResourceManager.h"

#include "AppTestSupport.h"
#include "embedded/documentFiles.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// An Application over the recording plug-in, started in a scratch folder that
// also serves as the working directory.
class ApplicationUiTest : public testing::Test {
protected:
    void SetUp() override {
        keepDriversLoaded();
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        unsetenv("RECORDING_PLUGIN_MODE");
        setenv("RECORDING_PLUGIN_LOG", (scratch.path / "plugin.log").c_str(), 1);
        savedDirectory = fs::current_path();
        fs::current_path(scratch.path);
        app = std::make_unique<Application>();
        ASSERT_TRUE(app->initSdl());
        app->basePath = scratch.path / "bin";
        fs::create_directories(app->basePath);
        app->applicationName = "UiTest";
        app->dataDirectory = scratch.path / "data";
        ASSERT_TRUE(app->loadSettings());
        apptest::installPlugin("zarn", app->basePath, "libzarn.so");
    }
    void TearDown() override {
        app.reset();
        fs::current_path(savedDirectory);
        unsetenv("RECORDING_PLUGIN_LOG");
    }

    apptest::ScratchFolder scratch;
    fs::path savedDirectory;
    std::unique_ptr<Application> app;
};

std::string textOf(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(ApplicationUiTest, DocumentsAreCompiledInAndNoDocsFolderIsRead) {
    fs::create_directories(scratch.path / "docs");
    std::ofstream(scratch.path / "docs/credits_acknowledgements.md") << "# planted";
    std::ofstream(scratch.path / "docs/changes.md") << "# planted";
    ASSERT_TRUE(app->initialize(GraphicsApi::Direct3D11));
    ASSERT_EQ(documentTextFiles.size(), 3u);
    for (const EmbeddedFile& row : documentTextFiles) {
        const auto file = app->resourceManager->fileCache().getFile(*row.path, true);
        ASSERT_EQ(file.error, FileCache::Error::Ok) << row.path->string();
        EXPECT_EQ(textOf(file.data), std::string(reinterpret_cast<const char*>(row.data), row.size));
        EXPECT_NE(textOf(file.data), "# planted");
    }
    EXPECT_EQ(*documentTextFiles[0].path, "docs/changes.md");
    EXPECT_EQ(*documentTextFiles[1].path, "docs/credits_acknowledgements.md");
    EXPECT_EQ(*documentTextFiles[2].path, "docs/LICENSE.md");
}

} // namespace
