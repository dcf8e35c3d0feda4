#include "platform/filesync/FileSync.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

std::error_code lastError() {
    return std::error_code(errno, std::generic_category());
}

int openRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Eight characters of [0-9a-z]: 36^8 names, so a name already taken (a
// leftover, or a name someone guessed and planted) only costs another try.
std::string uniqueSuffix() {
    static constexpr std::string_view kCharacters = "0123456789abcdefghijklmnopqrstuvwxyz";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, kCharacters.size() - 1);
    std::string suffix(8, '0');
    for (char& c : suffix) {
        c = kCharacters[pick(generator)];
    }
    return suffix;
}

// Whether the process's effective group or one of its supplementary groups is `group`.
bool inGroup(gid_t group) {
    if (::getegid() == group) {
        return true;
    }
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) {
        return false;
    }
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

} // namespace

std::expected<NewFile, std::error_code> NewFile::create(const std::filesystem::path& prefix,
                                                        std::filesystem::perms mode) {
    constexpr int kTries = 100;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        std::filesystem::path name = prefix;
        name += uniqueSuffix();
        const int fd = openRetrying(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                                    mode_t(mode & std::filesystem::perms::mask));
        if (fd >= 0) {
            return NewFile(std::move(name), fd);
        }
        if (errno != EEXIST) {
            return std::unexpected(lastError());
        }
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

NewFile::NewFile(NewFile&& other) noexcept
    : path_(std::move(other.path_)), descriptor_(std::exchange(other.descriptor_, -1)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        close();
        path_ = std::move(other.path_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

NewFile::~NewFile() {
    close();
}

std::error_code NewFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastError();
        }
        bytes.remove_prefix(size_t(written));
    }
    return {};
}

std::error_code NewFile::setPermissions(std::filesystem::perms permissions) {
    if (::fchmod(descriptor_, mode_t(permissions & std::filesystem::perms::mask)) != 0) {
        return lastError();
    }
    return {};
}

std::error_code NewFile::sync() {
    if (::fsync(descriptor_) != 0) {
        return lastError();
    }
    return {};
}

std::error_code NewFile::close() {
    if (descriptor_ < 0) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    // Linux releases the descriptor even when close reports an error, so it is
    // never closed twice; the error (a delayed write failure) is still told.
    const int fd = std::exchange(descriptor_, -1);
    if (::close(fd) != 0 && errno != EINTR) {
        return lastError();
    }
    return {};
}

std::error_code syncFolder(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder.empty() ? std::filesystem::path(".") : folder;
    const int fd = openRetrying(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        return lastError();
    }
    std::error_code error;
    if (::fsync(fd) != 0) {
        error = lastError();
    }
    ::close(fd);
    return error;
}

std::expected<bool, std::error_code> userMayWrite(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        return std::unexpected(lastError());
    }
    mode_t writeBit = S_IWOTH;
    if (::geteuid() == status.st_uid) {
        writeBit = S_IWUSR;
    } else if (inGroup(status.st_gid)) {
        writeBit = S_IWGRP;
    }
    if ((status.st_mode & writeBit) == 0) {
        return false;
    }
    // Access control lists and read-only mounts can refuse what the bits allow.
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) {
        if (errno == EACCES || errno == EROFS) {
            return false;
        }
        return std::unexpected(lastError());
    }
    return true;
}

std::expected<FileIdentity, std::error_code> fileIdentity(const std::filesystem::path& path, bool followLinks) {
    struct stat info {};
    if ((followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) {
        return std::unexpected(lastError());
    }
    using std::filesystem::file_type;
    file_type type = file_type::unknown;
    switch (info.st_mode & S_IFMT) {
    case S_IFREG: type = file_type::regular; break;
    case S_IFDIR: type = file_type::directory; break;
    case S_IFLNK: type = file_type::symlink; break;
    case S_IFIFO: type = file_type::fifo; break;
    case S_IFSOCK: type = file_type::socket; break;
    case S_IFBLK: type = file_type::block; break;
    case S_IFCHR: type = file_type::character; break;
    default: break;
    }
    return FileIdentity{type, std::uint64_t(info.st_dev), std::uint64_t(info.st_ino), std::uint64_t(info.st_size),
                        std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + std::int64_t(info.st_mtim.tv_nsec)};
}

} // namespace platform
