#pragma once
// TEST FIXTURE: nodes of the file system that are no regular file, made in a
// test's own folder (a named pipe; a character device with the numbers of
// /dev/null, which only the superuser may make), and what a path is (links not
// followed) to show that a run left it exactly as it was.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>

namespace filenodes {

enum class Kind { NamedPipe, NullDevice };

// Why `kind` cannot be made by this process (empty when it can).
inline std::string unavailable(Kind kind) {
    if (kind == Kind::NullDevice && ::geteuid() != 0) {
        return "only the superuser can make a device node";
    }
    return {};
}

// Makes the node; the system's error text when it refused.
inline std::string make(Kind kind, const std::filesystem::path& path) {
    const int made = kind == Kind::NamedPipe ? ::mkfifo(path.c_str(), 0600)
                                             : ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3));
    return made == 0 ? std::string() : std::strerror(errno);
}

// What stands at a path, links not followed: its inode, type and permissions,
// device numbers, and for a link the text it holds.
struct State {
    bool exists = false;
    ino_t inode = 0;
    mode_t mode = 0;
    dev_t device = 0;
    std::string link;

    bool operator==(const State&) const = default;
};

inline State state(const std::filesystem::path& path) {
    State s;
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0) {
        return s;
    }
    s.exists = true;
    s.inode = info.st_ino;
    s.mode = info.st_mode;
    s.device = info.st_rdev;
    if (S_ISLNK(info.st_mode)) {
        std::error_code error;
        s.link = std::filesystem::read_symlink(path, error).string();
    }
    return s;
}

inline std::ostream& operator<<(std::ostream& out, const State& s) {
    if (!s.exists) {
        return out << "nothing";
    }
    out << "inode " << s.inode << ", mode 0" << std::oct << s.mode << std::dec << ", device " << major(s.device)
        << "," << minor(s.device);
    if (!s.link.empty()) {
        out << ", link to " << s.link;
    }
    return out;
}

// A named pipe's reading end, held open by the test: a writer then neither
// waits nor fails, and what it wrote stays in the pipe for drain().
class HeldPipe {
public:
    explicit HeldPipe(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDWR | O_NONBLOCK)) {}
    HeldPipe(const HeldPipe&) = delete;
    HeldPipe& operator=(const HeldPipe&) = delete;
    ~HeldPipe() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    bool isOpen() const { return fd_ >= 0; }
    // Everything written into the pipe so far.
    std::string drain() {
        std::string bytes;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            bytes.append(buffer, size_t(n));
        }
        return bytes;
    }

private:
    int fd_;
};

} // namespace filenodes
