#include "vandril/app/Application.h"

#include "vandril/app/ErrorDialog.h"
#include "vandril/app/ImguiManager.h"
#include "vandril/core/FileCache.h"
#include "vandril/render/ResourceManager.h"

#include "../support/LogCapture.h"
#include "AppTestSupport.h"
#include "embedded/documentFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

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

TEST_F(ApplicationUiTest, FailingAutosaveShowsOneErrorDialogPerFailingRun) {
    LogCapture log;
    ASSERT_TRUE(app->initialize(GraphicsApi::Direct3D11));
    int64_t now = 0;
    app->clock = [&] { return now; };
    app->sleep = [&](double nanoseconds) { now += int64_t(nanoseconds); };
    const fs::path file = app->settings->path();
    auto dialogs = [&] {
        std::vector<std::string> messages;
        for (const auto& entry : app->imguiManager->sharedUis) {
            if (auto* dialog = dynamic_cast<ui::ErrorDialog*>(entry.ui.get())) {
                messages.push_back(dialog->message);
            }
        }
        return messages;
    };
    auto failingRun = [&] {
        app->settings->setInt("test", "value", int(now % 1000));
        now = std::max(now, app->settings->firstDirtyTime()); // the store times changes on the steady clock
        fs::remove_all(file);
        fs::create_directories(file / "blocker"); // a folder where the file should be
        for (int i = 0; i < 3; ++i) {
            now += 1'100'000'000;
            app->frame();
        }
        EXPECT_TRUE(app->settings->isDirty());
        fs::remove_all(file);
        now += 1'100'000'000;
        app->frame(); // saved: the run of failures ends
        EXPECT_FALSE(app->settings->isDirty());
    };
    failingRun();
    app->frame(); // the dialog added during the frame's autosave is taken in
    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(dialogs()[0], "Failed to save the settings to " + file.string() + ".");
    failingRun();
    app->frame();
    EXPECT_EQ(dialogs().size(), 2u);
    EXPECT_NE(log.text().find("error: Failed to save the settings to"), std::string::npos);
}

} // namespace
