// The ImGui manager's default callbacks: what the path fields' view button may
// hand to the desktop's opener, the browse button over the file dialog, and
// the markdown image answer.

#include "vandril/app/DefaultUiCallbacks.h"

#include "vandril/app/FileDialog.h"

#include "platform/process/tests/MockProcessLauncher.h"
#include "support/ImguiHarness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::test::exited;
using testing::_;
using testing::Return;

class ViewablePathTest : public testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("vandril-viewable-" + std::to_string(::getpid()));
        fs::create_directories(root / "folder");
        for (const char* name : {"image.png", "tool", "launcher.desktop", "script.sh"}) {
            std::ofstream(root / name) << "x";
        }
        fs::permissions(root / "image.png", fs::perms::owner_read | fs::perms::owner_write);
        fs::permissions(root / "tool", fs::perms::owner_all);
        fs::permissions(root / "launcher.desktop", fs::perms::owner_read | fs::perms::owner_write);
        fs::permissions(root / "script.sh", fs::perms::owner_read | fs::perms::group_exec);
        fs::create_symlink(root / "tool", root / "link-to-tool");
        fs::create_symlink(root / "image.png", root / "link-to-image");
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(ViewablePathTest, OnlyPlainRegularFilesAreHandedToTheOpener) {
    const struct {
        const char* name;
        bool viewable;
    } rows[] = {{"image.png", true},         {"link-to-image", true}, {"tool", false},    {"script.sh", false},
                {"launcher.desktop", false}, {"link-to-tool", false}, {"folder", false}, {"missing.png", false}};
    for (const auto& row : rows) {
        EXPECT_EQ(isViewablePath(root / row.name), row.viewable) << row.name;
    }
}

TEST(DefaultUiCallbacksTest, BrowseReturnsTheChosenPathAndNothingOtherwise) {
    ImguiHarness imgui;
    testing::NiceMock<platform::test::MockProcessLauncher> launcher;
    auto dialog = std::make_unique<FileDialog>(launcher);
    std::wstring path = L"/tmp";
    ImGui::PathFieldContext context{&path, &dialog, {}};
    EXPECT_CALL(launcher, run(_, _))
        .WillOnce(Return(exited(0, "/tmp/chosen.png\n")))
        .WillOnce(Return(exited(1)));
    std::optional<std::wstring> first, second;
    imgui.frame([&] { first = defaultBrowseCallback(context); });
    imgui.frame([&] { second = defaultBrowseCallback(context); });
    EXPECT_EQ(first, std::optional<std::wstring>(L"/tmp/chosen.png"));
    EXPECT_FALSE(second.has_value());
    // Without the caller's dialog there is nothing to run.
    ImGui::PathFieldContext noDialog{&path, nullptr, {}};
    std::optional<std::wstring> none;
    imgui.frame([&] { none = defaultBrowseCallback(noDialog); });
    EXPECT_FALSE(none.has_value());
}

TEST(DefaultUiCallbacksTest, ImagesAreNeverAvailable) {
    EXPECT_FALSE(markdownImageCallback(ImGui::MarkdownLinkData{}).isValid);
}

} // namespace
