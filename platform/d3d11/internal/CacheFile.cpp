#include "platform/d3d11/internal/CacheFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace d3d11gl {

namespace fs = std::filesystem;

namespace {

constexpr size_t kHeaderBytes = 32;

void putU32(uint8_t* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}

uint32_t getU32(const uint8_t* at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(at[i]) << (8 * i);
    return v;
}

void putU64(uint8_t* at, uint64_t v)
{
    putU32(at, uint32_t(v));
    putU32(at + 4, uint32_t(v >> 32));
}

uint64_t getU64(const uint8_t* at) { return uint64_t(getU32(at)) | (uint64_t(getU32(at + 4)) << 32); }

bool writeAll(int fd, std::span<const uint8_t> bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

std::optional<std::vector<uint8_t>> readWholeFile(const fs::path& path, uint64_t limit)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<std::vector<uint8_t>> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= limit) {
        std::vector<uint8_t> bytes(size_t(st.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += size_t(n);
        }
        if (done == bytes.size())
            out = std::move(bytes);
    }
    ::close(fd);
    return out;
}

std::optional<std::vector<uint8_t>> readCacheFile(const fs::path& path, const CacheMagic& magic, uint32_t version,
    uint64_t limit)
{
    std::optional<std::vector<uint8_t>> entry = readWholeFile(path, kHeaderBytes + limit);
    if (!entry || entry->size() < kHeaderBytes || std::memcmp(entry->data(), magic.data(), magic.size()) != 0
        || getU32(entry->data() + 8) != version || getU32(entry->data() + 12) != 0)
        return std::nullopt;
    const std::span<const uint8_t> body = std::span<const uint8_t>(*entry).subspan(kHeaderBytes);
    if (bytesContentHash(body) != ContentHash{getU64(entry->data() + 16), getU64(entry->data() + 24)})
        return std::nullopt;
    return std::vector<uint8_t>(body.begin(), body.end());
}

bool writeCacheFile(const fs::path& path, const CacheMagic& magic, uint32_t version, std::span<const uint8_t> body)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::string temporary = path.string() + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    std::vector<uint8_t> entry(kHeaderBytes);
    std::memcpy(entry.data(), magic.data(), magic.size());
    putU32(entry.data() + 8, version);
    putU32(entry.data() + 12, 0);
    const ContentHash sum = bytesContentHash(body);
    putU64(entry.data() + 16, sum.high);
    putU64(entry.data() + 24, sum.low);
    entry.insert(entry.end(), body.begin(), body.end());
    bool ok = ::fchmod(fd, 0644) == 0 && writeAll(fd, entry);
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

ContentHash bytesContentHash(std::span<const uint8_t> bytes)
{
    return contentHash(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string hexDigits(const ContentHash& hash)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (uint64_t part : {hash.high, hash.low})
        for (int shift = 60; shift >= 0; shift -= 4)
            out += digits[(part >> shift) & 0xF];
    return out;
}

} // namespace d3d11gl
