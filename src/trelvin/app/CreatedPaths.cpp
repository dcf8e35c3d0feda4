#include "trelvin/app/CreatedPaths.h"

#include "vandril/core/Logger.h"
#include "vandril/core/PathText.h"

#include <iterator>
#include <utility>

namespace fs = std::filesystem;

void CreatedPaths::makeFolders(const fs::path& folder, std::error_code& error) {
    error.clear();
    if (folder.empty()) {
        return;
    }
    // The missing folders, innermost first: each parent until one exists.
    std::vector<fs::path> missing;
    fs::path current = folder.lexically_normal();
    if (!current.has_filename()) {
        current = current.parent_path(); // "a/b/" names "a/b"
    }
    while (!current.empty()) {
        const fs::file_status status = fs::symlink_status(current, error);
        if (error && status.type() != fs::file_type::not_found) {
            return;
        }
        error.clear();
        if (status.type() != fs::file_type::not_found) {
            break;
        }
        if (!current.has_relative_path() || !current.has_filename()) {
            break;
        }
        missing.push_back(current);
        current = current.parent_path();
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // False without an error: the folder appeared meanwhile, made by
        // someone else, so it is not this attempt's.
        if (fs::create_directory(*it, error)) {
            folders_.push_back(*it);
            const auto identity = platform::fileIdentity(*it, false);
            folderIdentities_.push_back(identity ? std::optional(*identity) : std::nullopt);
        } else if (error) {
            return;
        }
    }
    if (!fs::is_directory(folder, error) && !error) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
}

void CreatedPaths::addFile(fs::path file) {
    files_.push_back(std::move(file));
}

void CreatedPaths::append(CreatedPaths&& other) {
    folders_.insert(folders_.end(), std::make_move_iterator(other.folders_.begin()),
                    std::make_move_iterator(other.folders_.end()));
    folderIdentities_.insert(folderIdentities_.end(), other.folderIdentities_.begin(),
                             other.folderIdentities_.end());
    files_.insert(files_.end(), std::make_move_iterator(other.files_.begin()),
                  std::make_move_iterator(other.files_.end()));
    other.clear();
}

void CreatedPaths::remove() {
    for (const fs::path& file : files_) {
        std::error_code error;
        // Only a file: something else that took the name meanwhile stays.
        if (fs::symlink_status(file, error).type() == fs::file_type::regular && !fs::remove(file, error) && error) {
            consoleLogger->warn("Could not remove '{}': {}", pathToUtf8(file), error.message());
        }
    }
    for (size_t index = folders_.size(); index-- > 0;) {
        const fs::path& folder = folders_[index];
        const auto now = platform::fileIdentity(folder, false);
        const std::optional<platform::FileIdentity>& made = folderIdentities_[index];
        if (!now || !made || now->type != fs::file_type::directory || !now->sameFile(*made)) {
            continue;
        }
        std::error_code error;
        if (!fs::is_empty(folder, error) || error) {
            continue;
        }
        if (!fs::remove(folder, error) && error) {
            consoleLogger->warn("Could not remove the folder '{}': {}", pathToUtf8(folder), error.message());
        }
    }
    clear();
}

void CreatedPaths::clear() {
    folders_.clear();
    folderIdentities_.clear();
    files_.clear();
}
