#include "platform/readfile/OpenForReading.h"

#include <cerrno>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

namespace fs = std::filesystem;

// An input stream that owns the buffer over the descriptor (libstdc++'s
// stdio_filebuf, which closes the descriptor with it).
class DescriptorStream : public std::istream {
public:
    explicit DescriptorStream(int fd) : std::istream(nullptr), buffer_(fd, std::ios::in | std::ios::binary) {
        rdbuf(&buffer_);
    }

private:
    __gnu_cxx::stdio_filebuf<char> buffer_;
};

fs::file_type typeOf(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFREG: return fs::file_type::regular;
    case S_IFDIR: return fs::file_type::directory;
    case S_IFIFO: return fs::file_type::fifo;
    case S_IFCHR: return fs::file_type::character;
    case S_IFBLK: return fs::file_type::block;
    case S_IFSOCK: return fs::file_type::socket;
    default: return fs::file_type::unknown;
    }
}

int openRetrying(const fs::path& path, int flags) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

std::expected<OpenedForReading, std::error_code> openForReading(const fs::path& path) {
    int fd = openRetrying(path, O_NONBLOCK);
    // Only a lease another process holds on a regular file (a file server's)
    // refuses an open that may not wait; a reader waits until the holder lets
    // go, as without the flag. The type is still checked below.
    if (fd < 0 && errno == EWOULDBLOCK) {
        fd = openRetrying(path, 0);
    }
    if (fd < 0) {
        return std::unexpected(std::error_code(errno, std::generic_category()));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const std::error_code error(errno, std::generic_category());
        ::close(fd);
        return std::unexpected(error);
    }
    OpenedForReading opened;
    opened.type = typeOf(status.st_mode);
    if (opened.type != fs::file_type::regular) {
        ::close(fd);
        return opened;
    }
    // Reads of a regular file never wait; the flag only mattered for the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    opened.size = std::uint64_t(status.st_size);
    opened.stream = std::make_unique<DescriptorStream>(fd);
    return opened;
}

} // namespace platform
