#include "platform/filesync/FileSync.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

std::error_code lastError() {
    return std::error_code(errno, std::generic_category());
}

int openRetrying(const char* path, int flags) {
    int fd = -1;
    do {
        fd = ::open(path, flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::error_code syncDescriptor(int fd) {
    std::error_code error;
    if (::fsync(fd) != 0) {
        error = lastError();
    }
    ::close(fd);
    return error;
}

} // namespace

std::error_code syncFile(const std::filesystem::path& file) {
    int fd = openRetrying(file.c_str(), O_RDONLY);
    // fsync works through any descriptor of the file; a file its owner may
    // only write is opened for writing instead.
    if (fd < 0 && errno == EACCES) {
        fd = openRetrying(file.c_str(), O_WRONLY);
    }
    if (fd < 0) {
        return lastError();
    }
    return syncDescriptor(fd);
}

std::error_code syncFolder(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder.empty() ? std::filesystem::path(".") : folder;
    const int fd = openRetrying(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        return lastError();
    }
    return syncDescriptor(fd);
}

} // namespace platform
