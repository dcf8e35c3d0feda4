#pragma once
// What one attempt (a new workspace, a save dialog's proposal) added to the
// file system: the folders it made and the files it wrote, so that an attempt
// that fails or is cancelled takes away what it added and nothing that was
// there before.

#include "platform/filesync/FileSync.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

class CreatedPaths {
public:
    // Makes `folder` and its missing parents, recording each folder made.
    // Sets `error` (and records what it made until then) when one cannot be
    // made or a part of the path is not a folder.
    void makeFolders(const std::filesystem::path& folder, std::error_code& error);
    // Records a file the attempt wrote.
    void addFile(std::filesystem::path file);
    // Takes over what `other` recorded, after this attempt's own.
    void append(CreatedPaths&& other);

    // Removes the recorded files, then the recorded folders that are empty,
    // innermost first: a folder something else was put into meanwhile stays,
    // and so does anything that took a folder's name (a link to a folder of
    // the user's): a folder goes only while it is still the one made (same
    // device and inode, its name not followed if it is a link).
    // Forgets them all; failures are logged.
    void remove();
    // Keeps everything: forgets the records.
    void clear();

    const std::vector<std::filesystem::path>& folders() const { return folders_; }
    const std::vector<std::filesystem::path>& files() const { return files_; }

private:
    // Outermost first, each with what it was when made (none when that
    // could not be read: such a folder is never removed).
    std::vector<std::filesystem::path> folders_;
    std::vector<std::optional<platform::FileIdentity>> folderIdentities_;
    std::vector<std::filesystem::path> files_;
};
