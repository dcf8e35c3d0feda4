#include "platform/knownfolders/KnownFolders.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::optional<std::filesystem::path> absoluteFromEnvironment(const EnvironmentLookup& environment,
                                                             const char* name) {
    const std::optional<std::string> value = environment(name);
    // The XDG base directory rules ignore relative values.
    if (!value || value->empty() || value->front() != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(*value);
}

std::filesystem::path passwordDatabaseHome() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr) {
        return {};
    }
    return found->pw_dir;
}

// Reads `XDG_DOCUMENTS_DIR="$HOME/Documents"` or `XDG_DOCUMENTS_DIR="/abs/path"`
// from user-dirs.dirs; other forms are not valid there and are ignored.
std::optional<std::filesystem::path> documentsFromUserDirs(const std::filesystem::path& file,
                                                           const std::filesystem::path& home) {
    std::ifstream in(file);
    std::string line;
    constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
        if (!line.starts_with(key)) {
            continue;
        }
        std::string_view value = std::string_view(line).substr(key.size());
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
            return std::nullopt;
        }
        value = value.substr(1, value.size() - 2);
        constexpr std::string_view homeVariable = "$HOME";
        if (value.starts_with(homeVariable)) {
            std::string_view rest = value.substr(homeVariable.size());
            if (!rest.empty() && rest.front() != '/') {
                return std::nullopt;
            }
            while (!rest.empty() && rest.front() == '/') {
                rest.remove_prefix(1);
            }
            return rest.empty() ? home : home / rest;
        }
        if (!value.empty() && value.front() == '/') {
            return std::filesystem::path(value);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> processEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::filesystem::path homeFolder(const EnvironmentLookup& environment) {
    if (auto home = absoluteFromEnvironment(environment, "HOME")) {
        return *home;
    }
    return passwordDatabaseHome();
}

std::filesystem::path localAppDataFolder(const EnvironmentLookup& environment) {
    if (auto config = absoluteFromEnvironment(environment, "XDG_CONFIG_HOME")) {
        return *config;
    }
    const std::filesystem::path home = homeFolder(environment);
    return home.empty() ? home : home / ".config";
}

std::filesystem::path documentsFolder(const EnvironmentLookup& environment) {
    if (auto documents = absoluteFromEnvironment(environment, "XDG_DOCUMENTS_DIR")) {
        return *documents;
    }
    const std::filesystem::path home = homeFolder(environment);
    if (home.empty()) {
        return home;
    }
    if (auto documents = documentsFromUserDirs(localAppDataFolder(environment) / "user-dirs.dirs", home)) {
        return *documents;
    }
    return home / "Documents";
}

} // namespace platform
