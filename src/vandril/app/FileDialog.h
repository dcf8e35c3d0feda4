#pragma once
// The native open and save dialog of both programs: single selection of one
// file, file-type filters built from groups of extensions, a start folder
// taken from a path. The desktop's dialog is zenity, run as a child process
// with an argument vector; it blocks the calling (main) thread until the user
// closes it, or until the user asks the program to end: a quit ends the
// dialog (its child is killed), which then counts as cancelled, and the main
// loop answers the quit (QuitWatch.h). Each owner keeps one FileDialog, gives it its filters once and
// reuses it, so that a later opening without a usable start path shows the
// folder of the previous choice.
//
// Main thread only.

#include "vandril/app/QuitWatch.h"

#include "platform/process/ProcessLauncher.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Asks through the desktop's question dialog (zenity) whether to replace the
// existing `file`, named by its file name, with the buttons "Replace" and
// "Cancel": true to replace, false to keep it, nothing when the question could
// not be asked (logged). Blocks the calling (main) thread until answered; a
// quit meanwhile ends the question, as Cancel.
std::optional<bool> askToReplace(const std::filesystem::path& file,
                                 platform::ProcessLauncher& launcher = platform::systemProcessLauncher(),
                                 const QuitAwareRunner& runner = runQuitAware);

// Adds an error dialog with `message` to the running application's ImGui
// manager; only logs when there is none.
void showFileDialogError(const std::string& message);

class FileDialog {
public:
    struct Result {
        // 0 a file was chosen, 1 error, 2 cancelled by the user.
        int status = 1;
        // The chosen path; empty unless status is 0.
        std::wstring path;
        // Why the dialog failed (UTF-8); empty unless status is 1.
        std::string error;
    };

    // How a save finishes the name the user chose.
    enum class Extension {
        // A name without an extension gets the default extension of the first save.
        AddWhenMissing,
        // The name ends in the extension given to this save: a missing or
        // different one is replaced by it (withRequiredExtension).
        Require,
    };

    // Shows a failure to the user; gets the whole message.
    using ErrorReporter = std::function<void(const std::string& message)>;

    // The answer to a question whether to replace a file: Ended when a quit
    // ended the question, Failed when it could not be asked (logged).
    enum class Answer { Replace, Keep, Ended, Failed };

    static constexpr int kChosen = 0;
    static constexpr int kError = 1;
    static constexpr int kCancelled = 2;

    // The launcher must outlive the dialog.
    explicit FileDialog(platform::ProcessLauncher& launcher = platform::systemProcessLauncher());

    // Appends one pattern per group (each group a ';'-separated list of
    // extensions, with or without their dot), preceded by all groups combined
    // when `combinedFirst`, and followed by "*.*". Appends: call it once.
    void setFilters(std::span<const std::string_view> groups, bool combinedFirst);
    void setFilters(std::span<const std::string> groups, bool combinedFirst);

    // Shows the open dialog starting at `startPath` (a file: its folder; a
    // folder or a missing path: that folder).
    Result open(const std::wstring& startPath);
    // Shows the save dialog, which asks before replacing a file. The chosen
    // name is finished as `rule` says with `defaultExtension` (UTF-8, with or
    // without its dot); when that changes it into the name of an existing
    // file, a question asks whether to replace that file, and "no" shows the
    // dialog again. The returned path is the finished one: the file the
    // caller is to write.
    // A start path that does not exist is a proposed file: the dialog opens
    // its folder (the nearest one that exists) with its name filled in.
    Result save(const std::wstring& startPath, std::string_view defaultExtension,
                Extension rule = Extension::AddWhenMissing);

    // The argument vector of a dialog, without running it; a start folder that
    // is empty is left out. A proposed name is filled in in the start folder.
    std::vector<std::string> arguments(bool saving, const std::filesystem::path& startFolder,
                                       const std::filesystem::path& proposedName = {}) const;

    // One filter pattern per file-type entry, in display order ("*.png;*.jpg").
    std::vector<std::wstring> filters;
    // 1-based entry listed first (the selected type); 0 keeps the order.
    int fileTypeIndex = 0;
    // Called with the message whenever open or save fails (never for a
    // cancel): by default an error dialog of the running application.
    ErrorReporter reportError = showFileDialogError;
    // Runs each zenity so that a quit ends it.
    QuitAwareRunner runner = runQuitAware;

private:
    Result show(bool saving, const std::wstring& startPath);
    Result showOnce(bool saving, const std::wstring& startPath);
    // One run of zenity's file selection.
    Result runDialog(bool saving, const std::filesystem::path& startFolder,
                     const std::filesystem::path& proposedName);
    // zenity's question whether to replace `file`.
    Answer confirmReplace(const std::filesystem::path& file);

    platform::ProcessLauncher& launcher_;
    // The default extension fixed by the first save; empty for none.
    std::string defaultExtension_;
    bool saveUsed_ = false;
    // How the current save finishes a name, and with which extension.
    Extension rule_ = Extension::AddWhenMissing;
    std::string extension_;
    // The latest save's name was changed by its extension (zenity's own
    // replace question was about the name as typed).
    bool changedName_ = false;
    // Folders of the latest choices, where a dialog without a usable start path opens.
    std::filesystem::path lastOpenFolder_;
    std::filesystem::path lastSaveFolder_;
};

// The folder a dialog starts in for `path`: a regular file's parent, anything
// else (a folder, a path that does not exist) unchanged; empty when the path
// is empty or its status cannot be read for another reason than its absence.
std::filesystem::path fileDialogStartFolder(const std::filesystem::path& path);

// Where a save dialog starts for `path`: a path that does not exist is a
// proposed file, given as the nearest existing folder above it and its file
// name; any other path is fileDialogStartFolder's folder with no name.
struct SaveDialogStart {
    std::filesystem::path folder;
    std::filesystem::path name;
};
SaveDialogStart saveDialogStart(const std::filesystem::path& path);

// `path` with `extension` (with or without its dot) as its extension: a path
// without one, or with another (compared exactly), gets it in place of its own.
std::filesystem::path withRequiredExtension(std::filesystem::path path, std::string_view extension);
