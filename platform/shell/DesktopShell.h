#pragma once
// The desktop's file handling, in the shape the engine's shell functions need:
// the program associated with a file, opening a file by association, starting
// a program with arguments, and showing an item selected in its folder. Every
// program is started through a ProcessLauncher with an argument vector; paths
// are made absolute first so that none can be read as an option.

#include "platform/process/ProcessLauncher.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class DesktopShell {
public:
    // `applicationDirs` are the folders holding desktop entries, most important
    // first. The launcher must outlive the shell.
    explicit DesktopShell(ProcessLauncher& launcher,
                          std::vector<std::filesystem::path> applicationDirs = defaultApplicationDirs());

    // The executable of the program the desktop associates with `file`: its
    // MIME type from "xdg-mime query filetype", the default desktop entry from
    // "xdg-mime query default", and the program of that entry's Exec line,
    // looked up along PATH when it is a bare name. nullopt when any step finds nothing.
    std::optional<std::filesystem::path> associatedProgram(const std::filesystem::path& file);

    // Hands `target` (a file or folder) to "xdg-open". Does not wait.
    void open(const std::filesystem::path& target);

    // Hands a web address to "xdg-open" unchanged. Only "https://" addresses
    // without blanks or control characters are passed on (an address from a
    // downloaded document must not open local files or other handlers); returns
    // false for any other text, and when the opener cannot be started.
    bool openAddress(std::string_view address);

    // Starts `program` with `arguments`, each passed as one argument. Does not wait.
    void start(const std::filesystem::path& program, const std::vector<std::string>& arguments);

    // Asks the file manager over D-Bus (org.freedesktop.FileManager1.ShowItems,
    // through "gdbus") to show `item` selected in its folder; when that fails
    // or `item` is empty, opens `folder` instead. Does not wait: the D-Bus call
    // and the opening after it run on their own.
    void showItem(const std::filesystem::path& folder, const std::filesystem::path& item);

    // $XDG_DATA_HOME (else ~/.local/share) and then each of $XDG_DATA_DIRS
    // (else /usr/local/share:/usr/share), each joined with "applications".
    static std::vector<std::filesystem::path> defaultApplicationDirs();

private:
    std::optional<std::string> firstLineOf(const std::vector<std::string>& argv);

    ProcessLauncher& launcher;
    std::vector<std::filesystem::path> applicationDirs;
};

// The program of a desktop entry's Exec value: its first word after the
// entry's escapes and quoting are undone. nullopt for an empty value.
std::optional<std::string> desktopExecProgram(std::string_view exec);

// A file:// URI for an absolute path, every byte outside the unreserved set
// and '/' percent-encoded.
std::string fileUri(const std::filesystem::path& path);

// The shell of the running desktop over the system process launcher.
DesktopShell& systemDesktopShell();

} // namespace platform
