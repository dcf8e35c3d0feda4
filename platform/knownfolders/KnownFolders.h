#pragma once
// The user's known folders: Documents (the XDG documents folder) and the local
// application-data folder where settings live ($XDG_CONFIG_HOME, else ~/.config).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// Looks an environment variable up; empty optional when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment (getenv).
std::optional<std::string> processEnvironment(const char* name);

// The user's home folder: $HOME, else the password database entry; empty when neither is known.
std::filesystem::path homeFolder(const EnvironmentLookup& environment = processEnvironment);

// Local application data: $XDG_CONFIG_HOME when it holds an absolute path,
// else $HOME/.config. Empty when no home folder is known.
std::filesystem::path localAppDataFolder(const EnvironmentLookup& environment = processEnvironment);

// Documents: $XDG_DOCUMENTS_DIR, else the XDG_DOCUMENTS_DIR line of
// user-dirs.dirs in the configuration folder, else $HOME/Documents. Only
// absolute results count ("$HOME/..." is expanded). Empty when no home folder is known.
std::filesystem::path documentsFolder(const EnvironmentLookup& environment = processEnvironment);

} // namespace platform
