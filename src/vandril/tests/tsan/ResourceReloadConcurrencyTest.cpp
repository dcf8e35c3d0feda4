// Run under ThreadSanitizer: shader and texture resources reloaded over and
// over while four workers load them, the main thread installs results, reads
// loader states and errors, and replaces the compiled-in stage files that the
// workers read. Unguarded loader state, a loader shared by two tasks or a file
// cache written under its readers shows up as a data race; the newest content
// must be the one installed at the end.
#include "../ResourceTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kResources = 4;
constexpr int kReloadRounds = 200;

std::string stageText(int round) {
    return "texture round" + std::to_string(round) + " 2d\n";
}

// An uncompressed 2x2 32-bit Targa image.
std::string targa() {
    std::string bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 8};
    bytes.append(16, '\x40');
    return bytes;
}

TEST(ResourceReloadConcurrencyTest, NewestContentWinsUnderConstantReloads) {
    ResourceFixture fixture(GraphicsApi::Direct3D11, 5);
    ASSERT_EQ(fixture.tasks.workerCount(), 4u);
    const fs::path directory = fs::temp_directory_path() / ("resource-reload-tsan-" + std::to_string(::getpid()));
    fs::create_directories(directory);
    std::ofstream(directory / "t.tga", std::ios::binary) << targa();

    std::vector<std::string> names;
    std::vector<std::shared_ptr<ShaderResource>> shaders;
    std::vector<std::shared_ptr<TextureResource>> textures;
    for (int i = 0; i < kResources; ++i) {
        names.push_back("stage" + std::to_string(i) + ".vs");
        fixture.embed(names.back(), stageText(0));
        std::wstring file(names.back().begin(), names.back().end());
        shaders.push_back(fixture.manager.getShader(ResourceFixture::programDesc(names.back(), file), 0));
        TextureDesc desc;
        desc.file = (directory / "t.tga").wstring();
        textures.push_back(fixture.manager.getTexture(desc));
    }

    for (int round = 1; round <= kReloadRounds; ++round) {
        for (int i = 0; i < kResources; ++i) {
            fixture.embed(names[i], stageText(round));
            shaders[i]->reload();
            textures[i]->reload();
            // What a status display reads while the loads run.
            static_cast<void>(isBusy(shaders[i]->loader()->state()));
            static_cast<void>(shaders[i]->loader()->errors());
            static_cast<void>(textures[i]->loader()->error());
        }
        fixture.tasks.processCallbacks();
    }
    fixture.settle();

    for (int i = 0; i < kResources; ++i) {
        ASSERT_TRUE(shaders[i]->get());
        EXPECT_EQ(shaders[i]->get()->findTexture("round" + std::to_string(kReloadRounds)).index, 0)
            << names[i];
        EXPECT_EQ(shaders[i]->loader()->state(), LoaderState::Ready);
        EXPECT_TRUE(textures[i]->get());
        EXPECT_EQ(textures[i]->loader()->state(), LoaderState::Ready);
    }
    std::error_code ignored;
    fs::remove_all(directory, ignored);
}

} // namespace
