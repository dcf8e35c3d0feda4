#include "platform/knownfolders/KnownFolders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class KnownFoldersTest : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("knownfolders-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "home/.config");
        fs::create_directories(root_ / "xdg");
    }
    void TearDown() override { fs::remove_all(root_); }

    platform::EnvironmentLookup environment() const {
        return [this](const char* name) -> std::optional<std::string> {
            auto it = variables_.find(name);
            if (it == variables_.end()) {
                return std::nullopt;
            }
            return it->second;
        };
    }

    void writeUserDirs(const fs::path& configFolder, const std::string& text) {
        std::ofstream(configFolder / "user-dirs.dirs") << text;
    }

    fs::path root_;
    std::map<std::string, std::string> variables_;
};

TEST_F(KnownFoldersTest, LocalAppDataPrefersAbsoluteXdgConfigHome) {
    variables_["HOME"] = (root_ / "home").string();
    EXPECT_EQ(platform::localAppDataFolder(environment()), root_ / "home/.config");
    variables_["XDG_CONFIG_HOME"] = "relative/config";
    EXPECT_EQ(platform::localAppDataFolder(environment()), root_ / "home/.config");
    variables_["XDG_CONFIG_HOME"] = (root_ / "xdg").string();
    EXPECT_EQ(platform::localAppDataFolder(environment()), root_ / "xdg");
}

TEST_F(KnownFoldersTest, HomeFallsBackToPasswordDatabase) {
    const fs::path home = platform::homeFolder(environment());
    EXPECT_TRUE(home.is_absolute()) << home;
    EXPECT_EQ(platform::localAppDataFolder(environment()), home / ".config");
}

struct DocumentsCase {
    const char* name;
    const char* userDirs;     // null: no user-dirs.dirs
    const char* environment;  // XDG_DOCUMENTS_DIR, or null
    const char* expected;     // below the temporary root
};

void PrintTo(const DocumentsCase& c, std::ostream* os) {
    *os << c.name;
}

class KnownFoldersDocumentsTest : public KnownFoldersTest,
                                  public testing::WithParamInterface<DocumentsCase> {};

TEST_P(KnownFoldersDocumentsTest, FindsDocumentsFolder) {
    const DocumentsCase& c = GetParam();
    variables_["HOME"] = (root_ / "home").string();
    if (c.userDirs != nullptr) {
        std::string text = c.userDirs;
        const std::string marker = "@ROOT@";
        if (auto at = text.find(marker); at != std::string::npos) {
            text.replace(at, marker.size(), root_.string());
        }
        writeUserDirs(root_ / "home/.config", text);
    }
    if (c.environment != nullptr) {
        variables_["XDG_DOCUMENTS_DIR"] = (root_ / c.environment).string();
    }
    EXPECT_EQ(platform::documentsFolder(environment()), root_ / c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    , KnownFoldersDocumentsTest,
    testing::Values(
        DocumentsCase{"NoUserDirs", nullptr, nullptr, "home/Documents"},
        DocumentsCase{"HomeRelative", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", nullptr,
                      "home/Dokumente"},
        DocumentsCase{"Absolute", "XDG_DOCUMENTS_DIR=\"@ROOT@/docs\"\n", nullptr, "docs"},
        DocumentsCase{"UnquotedIgnored", "XDG_DOCUMENTS_DIR=$HOME/x\n", nullptr, "home/Documents"},
        DocumentsCase{"RelativeIgnored", "XDG_DOCUMENTS_DIR=\"x\"\n", nullptr, "home/Documents"},
        DocumentsCase{"OtherKeysOnly", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", nullptr, "home/Documents"},
        DocumentsCase{"EnvironmentFirst", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "env-docs", "env-docs"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KnownFoldersTest, DocumentsReadsUserDirsFromXdgConfigHome) {
    variables_["HOME"] = (root_ / "home").string();
    variables_["XDG_CONFIG_HOME"] = (root_ / "xdg").string();
    writeUserDirs(root_ / "home/.config", "XDG_DOCUMENTS_DIR=\"$HOME/wrong\"\n");
    writeUserDirs(root_ / "xdg", "XDG_DOCUMENTS_DIR=\"$HOME/right\"\n");
    EXPECT_EQ(platform::documentsFolder(environment()), root_ / "home/right");
}

} // namespace
