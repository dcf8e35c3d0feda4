#include "platform/module/Module.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

bool sampleMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(fs::path(MODULE_SAMPLE_PATH).filename().string()) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(ModuleTest, LoadsByFullPathFindsSymbolAndUnloadsOnClose) {
    auto module = platform::Module::open(MODULE_SAMPLE_PATH);
    ASSERT_TRUE(module.has_value()) << module.error();
    auto answer = module->function<int (*)()>("moduleSampleAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(module->symbol("noSuchSymbol"), nullptr);
    EXPECT_TRUE(sampleMapped());
    module->close();
    EXPECT_FALSE(module->isOpen());
    EXPECT_EQ(module->symbol("moduleSampleAnswer"), nullptr);
    EXPECT_FALSE(sampleMapped());
}

TEST(ModuleTest, MoveHandsTheLibraryOver) {
    auto opened = platform::Module::open(MODULE_SAMPLE_PATH);
    ASSERT_TRUE(opened.has_value());
    platform::Module kept = std::move(*opened);
    EXPECT_FALSE(opened->isOpen());
    EXPECT_NE(kept.symbol("moduleSampleAnswer"), nullptr);
}

TEST(ModuleTest, MissingFileFailsWithTheLoaderText) {
    auto module = platform::Module::open("/nonexistent-folder/libnothing.so");
    ASSERT_FALSE(module.has_value());
    EXPECT_NE(module.error().find("libnothing.so"), std::string::npos) << module.error();
}

// A bare or relative name is refused before the loader can search the
// working directory or the library path.
TEST(ModuleTest, RefusesRelativePathsEvenWhenTheWorkingDirectoryHoldsTheFile) {
    const fs::path folder = fs::path(MODULE_SAMPLE_PATH).parent_path();
    const fs::path saved = fs::current_path();
    fs::current_path(folder);
    const std::string name = fs::path(MODULE_SAMPLE_PATH).filename().string();
    for (const std::string& relative : {name, "./" + name}) {
        auto module = platform::Module::open(relative);
        ASSERT_FALSE(module.has_value()) << relative;
        EXPECT_EQ(module.error(), "not an absolute path: " + relative);
    }
    fs::current_path(saved);
}

TEST(ModuleTest, FileNameOfABareName) {
    EXPECT_EQ(platform::moduleFileName("/opt/suite/bin", "zarn"), fs::path("/opt/suite/bin/libzarn.so"));
}

} // namespace
