#include "vandril/app/FileDialog.h"
#include "vandril/core/PathText.h"

#include "vandril/app/Application.h"
#include "vandril/app/ErrorDialog.h"
#include "vandril/app/ImguiManager.h"
#include "vandril/core/Logger.h"
#include "vandril/core/Text.h"

#include <fmt/format.h>

#include <system_error>

namespace fs = std::filesystem;

namespace {

// zenity's exit status when the user closes the dialog without a choice.
constexpr int kZenityCancelled = 1;

// The non-empty pieces of a ';'-separated group, each as a pattern.
std::vector<std::string> groupPatterns(std::string_view group) {
    std::vector<std::string> patterns;
    size_t start = 0;
    while (start <= group.size()) {
        const size_t end = std::min(group.find(';', start), group.size());
        const std::string_view piece = group.substr(start, end - start);
        if (!piece.empty()) {
            patterns.push_back(piece.front() == '.' ? fmt::format("*{}", piece) : fmt::format("*.{}", piece));
        }
        start = end + 1;
    }
    return patterns;
}

std::string joined(const std::vector<std::string>& patterns, char separator) {
    std::string text;
    for (const std::string& pattern : patterns) {
        if (!text.empty()) {
            text += separator;
        }
        text += pattern;
    }
    return text;
}

template <typename Group>
void appendFilters(std::vector<std::wstring>& filters, std::span<const Group> groups, bool combinedFirst) {
    if (combinedFirst) {
        std::vector<std::string> all;
        for (const Group& group : groups) {
            for (std::string& pattern : groupPatterns(group)) {
                all.push_back(std::move(pattern));
            }
        }
        filters.push_back(utf8ToWide(joined(all, ';')));
    }
    for (const Group& group : groups) {
        filters.push_back(utf8ToWide(joined(groupPatterns(group), ';')));
    }
    filters.push_back(L"*.*");
}

// One --file-filter argument: the entry is shown under its own pattern and
// zenity, which separates patterns with blanks, matches each of them.
std::string fileFilterArgument(const std::wstring& filter) {
    const std::string name = wideToUtf8(filter);
    std::string patterns = name;
    for (char& c : patterns) {
        if (c == ';') {
            c = ' ';
        }
    }
    return fmt::format("--file-filter={} | {}", name, patterns);
}

// The answer ends with one newline; anything before it belongs to the path.
std::string chosenPath(std::string output) {
    if (!output.empty() && output.back() == '\n') {
        output.pop_back();
    }
    return output;
}

// What zenity wrote to standard error, for a message: without surrounding
// blanks, and only its end when long (the reason comes last, after GTK's noise).
std::string errorText(std::string_view text) {
    constexpr size_t kLongest = 400;
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    if (text.size() > kLongest) {
        return "..." + std::string(text.substr(text.size() - kLongest));
    }
    return std::string(text);
}

FileDialog::Result failed(std::string reason) {
    return {FileDialog::kError, {}, std::move(reason)};
}

// One zenity run through `launcher` on `runner`, so that a quit ends it (the
// output then says `stopped`).
std::expected<platform::ProcessOutput, std::error_code> runZenity(platform::ProcessLauncher& launcher,
                                                                  const QuitAwareRunner& runner,
                                                                  const std::vector<std::string>& argv) {
    std::expected<platform::ProcessOutput, std::error_code> result =
        std::unexpected(std::make_error_code(std::errc::operation_canceled));
    runner([&](std::stop_token stop) {
        // GTK writes its warnings to standard error; only standard output holds the answer.
        result = launcher.runStoppable(argv, platform::ErrorStream::Separate, std::move(stop));
    });
    return result;
}

FileDialog::Answer replaceQuestion(const fs::path& file, platform::ProcessLauncher& launcher,
                                   const QuitAwareRunner& runner) {
    const std::vector<std::string> argv{
        "zenity",
        "--question",
        "--no-markup",
        fmt::format("--text={} already exists.\nDo you want to replace it?", file.filename().string()),
        "--ok-label=Replace",
        "--cancel-label=Cancel"};
    const auto run = runZenity(launcher, runner, argv);
    if (run && run->stopped) {
        if (consoleLogger) {
            consoleLogger->info("The question whether to replace {} was ended by a quit", file.string());
        }
        return FileDialog::Answer::Ended;
    }
    if (!run || (run->exitCode != 0 && run->exitCode != kZenityCancelled)) {
        if (consoleLogger) {
            consoleLogger->error("The replace question could not be asked for {}", file.string());
        }
        return FileDialog::Answer::Failed;
    }
    return run->exitCode == 0 ? FileDialog::Answer::Replace : FileDialog::Answer::Keep;
}

std::string withDefaultExtension(std::string path, std::string_view extension) {
    if (extension.empty() || fs::path(path).has_extension()) {
        return path;
    }
    if (extension.front() != '.') {
        path += '.';
    }
    return path += extension;
}

} // namespace

fs::path withRequiredExtension(fs::path path, std::string_view extension) {
    std::string dotted(extension);
    if (!dotted.empty() && dotted.front() != '.') {
        dotted.insert(dotted.begin(), '.');
    }
    if (path.extension() != dotted) {
        path.replace_extension(dotted);
    }
    return path;
}

void showFileDialogError(const std::string& message) {
    Application* app = Application::instance();
    if (app == nullptr || !app->imguiManager) {
        return;
    }
    auto dialog = std::make_shared<ui::ErrorDialog>();
    dialog->message = message;
    app->imguiManager->addUI(std::shared_ptr<UI>(std::move(dialog)));
}

fs::path fileDialogStartFolder(const fs::path& path) {
    if (path.empty()) {
        return {};
    }
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error && status.type() != fs::file_type::not_found) {
        consoleLogger->warn("File dialog: cannot read the status of {}: {}", path.string(), error.message());
        return {};
    }
    return status.type() == fs::file_type::regular ? path.parent_path() : path;
}

SaveDialogStart saveDialogStart(const fs::path& path) {
    std::error_code error;
    if (path.empty() || !path.has_filename() || fs::status(path, error).type() != fs::file_type::not_found) {
        return {fileDialogStartFolder(path), {}};
    }
    // The dialog cannot open a folder that does not exist (GTK then shows
    // the working directory): the nearest one that does is opened instead.
    const fs::path absolute = fs::absolute(path, error);
    fs::path folder = error ? path.parent_path() : absolute.parent_path();
    while (!folder.empty() && !fs::is_directory(folder, error)) {
        const fs::path parent = folder.parent_path();
        folder = parent == folder ? fs::path() : parent;
    }
    return {folder, path.filename()};
}

FileDialog::FileDialog(platform::ProcessLauncher& launcher) : launcher_(launcher) {}

void FileDialog::setFilters(std::span<const std::string_view> groups, bool combinedFirst) {
    appendFilters(filters, groups, combinedFirst);
}

void FileDialog::setFilters(std::span<const std::string> groups, bool combinedFirst) {
    appendFilters(filters, groups, combinedFirst);
}

FileDialog::Result FileDialog::open(const std::wstring& startPath) { return show(false, startPath); }

FileDialog::Result FileDialog::save(const std::wstring& startPath, std::string_view defaultExtension,
                                    Extension rule) {
    if (!saveUsed_) {
        saveUsed_ = true;
        defaultExtension_ = defaultExtension;
    }
    rule_ = rule;
    extension_ = rule == Extension::Require ? std::string(defaultExtension) : defaultExtension_;
    return show(true, startPath);
}

std::vector<std::string> FileDialog::arguments(bool saving, const fs::path& startFolder,
                                               const fs::path& proposedName) const {
    std::vector<std::string> argv{"zenity", "--file-selection"};
    if (saving) {
        argv.emplace_back("--save");
        argv.emplace_back("--confirm-overwrite");
    }
    if (!proposedName.empty()) {
        // Without a trailing separator zenity opens the path's folder and
        // fills in its last part as the name.
        argv.push_back("--filename=" + (startFolder / proposedName).string());
    } else if (!startFolder.empty()) {
        // The trailing separator makes zenity open the folder itself rather
        // than its parent with the folder's name typed in.
        std::string folder = startFolder.string();
        if (folder.back() != '/') {
            folder += '/';
        }
        argv.push_back("--filename=" + folder);
    }
    // zenity selects the first filter listed.
    const size_t first = fileTypeIndex >= 1 && size_t(fileTypeIndex) <= filters.size() ? size_t(fileTypeIndex) - 1 : 0;
    if (!filters.empty()) {
        argv.push_back(fileFilterArgument(filters[first]));
    }
    for (size_t i = 0; i < filters.size(); ++i) {
        if (i != first) {
            argv.push_back(fileFilterArgument(filters[i]));
        }
    }
    return argv;
}

// A dialog that cannot be shown would otherwise leave a menu item or a key
// without any visible effect: the reason is shown to the user.
FileDialog::Result FileDialog::show(bool saving, const std::wstring& startPath) {
    Result result = showOnce(saving, startPath);
    if (result.status == kError && reportError) {
        reportError(fmt::format("The file dialog could not be shown. {}", result.error));
    }
    return result;
}

FileDialog::Result FileDialog::showOnce(bool saving, const std::wstring& startPath) {
    fs::path& lastFolder = saving ? lastSaveFolder_ : lastOpenFolder_;
    const fs::path start = pathFromWide(startPath);
    SaveDialogStart proposal = saving ? saveDialogStart(start) : SaveDialogStart{fileDialogStartFolder(start), {}};
    fs::path startFolder = std::move(proposal.folder);
    fs::path proposedName = std::move(proposal.name);
    if (startFolder.empty()) {
        startFolder = lastFolder;
    }
    for (;;) {
        Result result = runDialog(saving, startFolder, proposedName);
        if (result.status != kChosen) {
            return result;
        }
        const fs::path chosen = pathFromWide(result.path);
        lastFolder = chosen.parent_path();
        if (!saving || !changedName_ || !fs::exists(chosen)) {
            return result;
        }
        // zenity asked about the name as typed; the name with its extension
        // added or replaced is another file, and it exists.
        const Answer replace = confirmReplace(chosen);
        if (replace == Answer::Failed) {
            return failed(fmt::format("The question whether to replace '{}' could not be asked.", chosen.string()));
        }
        if (replace == Answer::Ended) {
            return {kCancelled, {}, {}};
        }
        if (replace == Answer::Replace) {
            return result;
        }
        startFolder = lastFolder;
        proposedName.clear();
    }
}

FileDialog::Result FileDialog::runDialog(bool saving, const fs::path& startFolder, const fs::path& proposedName) {
    changedName_ = false;
    const auto run = runZenity(launcher_, runner, arguments(saving, startFolder, proposedName));
    if (run && run->stopped) {
        consoleLogger->info("The file dialog was ended by a quit");
        return {kCancelled, {}, {}};
    }
    if (!run) {
        consoleLogger->error("Failed to start the file dialog (zenity): {}", run.error().message());
        return failed(fmt::format("zenity could not be started: {}.", run.error().message()));
    }
    if (run->exitCode == kZenityCancelled) {
        return {kCancelled, {}, {}};
    }
    std::string path = chosenPath(run->output);
    if (run->exitCode != 0 || path.empty() || run->truncated) {
        const std::string detail = errorText(run->errorOutput);
        consoleLogger->error("The file dialog failed (exit status {}): {}", run->exitCode,
                             run->errorOutput.empty() ? "no file was returned" : run->errorOutput);
        if (run->exitCode != 0) {
            return failed(detail.empty() ? fmt::format("zenity ended with exit status {}.", run->exitCode)
                                         : fmt::format("zenity ended with exit status {}: {}", run->exitCode, detail));
        }
        return failed(run->truncated ? "zenity's answer was too long." : "zenity returned no file.");
    }
    if (saving) {
        std::string finished = rule_ == Extension::Require ? withRequiredExtension(path, extension_).string()
                                                           : withDefaultExtension(path, extension_);
        changedName_ = finished != path;
        path = std::move(finished);
    }
    return {kChosen, utf8ToWide(path), {}};
}

FileDialog::Answer FileDialog::confirmReplace(const fs::path& file) {
    return replaceQuestion(file, launcher_, runner);
}

std::optional<bool> askToReplace(const fs::path& file, platform::ProcessLauncher& launcher,
                                 const QuitAwareRunner& runner) {
    switch (replaceQuestion(file, launcher, runner)) {
    case FileDialog::Answer::Replace:
        return true;
    case FileDialog::Answer::Keep:
    case FileDialog::Answer::Ended:
        return false;
    case FileDialog::Answer::Failed:
        break;
    }
    return std::nullopt;
}
