#include "vandril/core/Shell.h"

#include "platform/shell/DesktopShell.h"

#include <fmt/format.h>
#include <optional>
#include <string>
#include <vector>

namespace {

const KnownEditor* findKnownEditor(const std::filesystem::path& program) {
    const std::string path = program.string();
    const std::string name = program.filename().string();
    for (const KnownEditor& editor : knownEditors) {
        if (path.find(editor.executable) != std::string::npos) {
            return &editor;
        }
        for (std::string_view linuxName : editor.linuxNames) {
            if (!linuxName.empty() && name == linuxName) {
                return &editor;
            }
        }
    }
    return nullptr;
}

} // namespace

void openInEditor(const std::filesystem::path& file, int line, platform::DesktopShell& shell) {
    // An absolute path cannot start with '-', so no editor reads it as an option.
    std::error_code error;
    std::filesystem::path target = std::filesystem::absolute(file, error);
    if (error) {
        target = file;
    }
    const std::optional<std::filesystem::path> program = shell.associatedProgram(target);
    const KnownEditor* editor = program ? findKnownEditor(*program) : nullptr;
    if (!editor) {
        shell.open(target);
        return;
    }
    // Every pattern becomes exactly one argument: a path with blanks or quotes
    // stays one argument and is never interpreted by a shell.
    std::vector<std::string> arguments;
    for (std::string_view pattern : editor->arguments) {
        if (!pattern.empty()) {
            arguments.push_back(fmt::format(fmt::runtime(pattern), target.string(), line));
        }
    }
    shell.start(*program, arguments);
}

void openInEditor(const std::filesystem::path& file, int line) {
    openInEditor(file, line, platform::systemDesktopShell());
}

void showInFolder(const std::filesystem::path& folder, platform::DesktopShell& shell) {
    std::filesystem::path item;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_directory() || entry.is_regular_file()) {
            item = folder / entry.path().filename();
            break;
        }
    }
    shell.showItem(folder, item);
}

void showInFolder(const std::filesystem::path& folder) {
    showInFolder(folder, platform::systemDesktopShell());
}
