#pragma once
// Hands a file or folder to the desktop: open a text file in its associated
// program, at a line when that program is a known editor, and show a folder
// with an entry selected. Fire-and-forget: nothing is reported or logged.

#include <array>
#include <filesystem>
#include <string_view>

namespace platform {
class DesktopShell;
}

// An editor that takes a line number on its command line. It is recognised
// when `executable` occurs in the associated program's path (letter case
// included), or when the program's file name is one of `linuxNames`. Each
// entry of `arguments` is one argument, formatted with the file's path and then
// the line ({0} and {1}); unused entries are empty.
struct KnownEditor {
    std::string_view executable;
    std::array<std::string_view, 2> linuxNames;
    std::array<std::string_view, 2> arguments;
};

inline constexpr std::array<KnownEditor, 2> knownEditors{{
    {"sublime_text.exe", {"sublime_text", "subl"}, {"{0}:{1}", ""}},
    {"notepad++.exe", {"notepad-plus-plus", ""}, {"{0}", "-n{1}"}},
}};

// Opens `file` in the program associated with it: a known editor gets the file
// and `line` its way, any other program (or none) gets the file alone through
// the desktop's opener. A relative path is made absolute first.
void openInEditor(const std::filesystem::path& file, int line);
void openInEditor(const std::filesystem::path& file, int line, platform::DesktopShell& shell);

// Shows `folder` in the file manager with its first listed entry (a directory or
// a regular file, links followed) selected; opens the folder when it has none
// or when the file manager does not answer. Returns without waiting for either.
// Throws std::filesystem::filesystem_error when the folder cannot be listed or
// an entry's status cannot be read.
void showInFolder(const std::filesystem::path& folder);
void showInFolder(const std::filesystem::path& folder, platform::DesktopShell& shell);
