#pragma once
// What a save needs from the file system so that it survives a power loss and
// never writes through a file it did not make: a new file created under a name
// of its own (never through a link planted at that name), flushed to the
// storage device before it is renamed into place; the folder's entries flushed
// after; and whether the user may write the file the save replaces.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace platform {

// A file this process has just created for writing, under a name nothing else
// had: `<prefix>` followed by a unique suffix, made with O_CREAT | O_EXCL |
// O_NOFOLLOW, so a file, folder or symbolic link already at a name is never
// opened, followed or truncated. Writes, permissions and the flush all go
// through the descriptor it was created with (write-only). Closed on
// destruction; the file itself stays until the caller renames or removes it.
class NewFile {
public:
    // Creates `<prefix><suffix>` in `prefix`'s folder with the permissions
    // `mode` (the process's umask applies). Fails with the system's error
    // (no_such_file_or_directory for a missing folder, permission_denied...).
    static std::expected<NewFile, std::error_code> create(const std::filesystem::path& prefix,
                                                          std::filesystem::perms mode);

    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    const std::filesystem::path& path() const { return path_; }

    // Writes all of `bytes` (a short write is continued).
    std::error_code write(std::string_view bytes);
    // Sets the permission bits exactly (the umask does not apply).
    std::error_code setPermissions(std::filesystem::perms permissions);
    // Flushes the contents and attributes to the storage device (fsync).
    std::error_code sync();
    // Closes the descriptor; later calls fail with bad_file_descriptor.
    std::error_code close();

private:
    NewFile(std::filesystem::path path, int descriptor) : path_(std::move(path)), descriptor_(descriptor) {}

    std::filesystem::path path_;
    int descriptor_ = -1;
};

// Flushes the folder's entries, among them a rename made in it. An empty path
// means the current folder. Some file systems cannot flush a folder and answer
// invalid_argument.
std::error_code syncFolder(const std::filesystem::path& folder);

// Whether the user may write the existing file `file` (symbolic links
// followed): the write bit of the class of its mode that applies to this
// process (owner when the effective user owns it, else group when one of the
// process's groups does, else others) must be set, and the system must grant
// write access. The superuser, whom the system lets write anything, is held to
// the same bits, so a file marked read-only stays read-only for every user.
// Fails with the system's error (no_such_file_or_directory when it is missing).
std::expected<bool, std::error_code> userMayWrite(const std::filesystem::path& file);

// What tells a file from another one that later takes its name (device and
// inode number), and what changes when it is written (size and modification
// time), as one look at the file gives them.
struct FileIdentity {
    std::filesystem::file_type type = std::filesystem::file_type::none;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNanoseconds = 0; // since the epoch

    // The same file (device and inode), whatever its contents.
    bool sameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
    bool operator==(const FileIdentity&) const = default;
};

// The identity of `path`: of what a symbolic link points to with
// `followLinks`, else of the link itself. Fails with the system's error
// (no_such_file_or_directory when it is missing).
std::expected<FileIdentity, std::error_code> fileIdentity(const std::filesystem::path& path, bool followLinks);

} // namespace platform
