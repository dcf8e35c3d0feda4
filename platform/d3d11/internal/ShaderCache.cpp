#include "platform/d3d11/internal/ShaderCache.h"

#include "platform/d3d11/internal/ShaderCode.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace d3d11gl {

namespace fs = std::filesystem;

namespace {

// An entry: a 32-byte header (magic, format version, body length, the body's
// hash) and the body (the key, the response, the included files' probes).
constexpr std::array<char, 8> kEntryMagic{'D', '3', 'G', 'L', 'S', 'H', 'D', 'R'};
constexpr uint32_t kEntryVersion = 1;
constexpr size_t kHeaderBytes = 32;
// A compile's response is one helper message at most (maxMessageBytes); the
// key is about the source's size.
constexpr uint64_t kMaxBodyBytes = uint64_t(2) * maxMessageBytes;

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

ContentHash bytesHash(std::span<const uint8_t> bytes)
{
    return contentHash(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<uint8_t>> readWhole(const fs::path& path, uint64_t limit)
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

// Whether the file system still gives what the helper found when it
// compiled: the same file contents where it read files, and no file where it
// found none.
bool probesStillHold(const std::vector<IncludeProbe>& probes)
{
    for (const IncludeProbe& probe : probes) {
        std::error_code ec;
        const bool regular = fs::is_regular_file(probe.path, ec);
        if (probe.anyCase || regular != probe.found)
            return false;
        if (!probe.found)
            continue;
        std::optional<std::vector<uint8_t>> bytes = readWhole(probe.path, maxMessageBytes);
        if (!bytes || bytesHash(*bytes) != probe.content)
            return false;
    }
    return true;
}

std::vector<uint8_t> encodeEntry(const std::string& key, const CompileResponse& response)
{
    ByteWriter body;
    body.str(key);
    body.u32(uint32_t(response.result));
    body.bytes(response.code);
    body.str(response.messages);
    body.u32(uint32_t(response.includeProbes.size()));
    for (const IncludeProbe& probe : response.includeProbes) {
        body.str(probe.path);
        body.u32(probe.found ? 1 : 0);
        writeHash(body, probe.content);
    }
    const std::vector<uint8_t>& b = body.data();
    std::vector<uint8_t> entry(kHeaderBytes);
    std::memcpy(entry.data(), kEntryMagic.data(), kEntryMagic.size());
    putU32(entry.data() + 8, kEntryVersion);
    putU32(entry.data() + 12, 0);
    const ContentHash sum = bytesHash(b);
    putU64(entry.data() + 16, sum.high);
    putU64(entry.data() + 24, sum.low);
    entry.insert(entry.end(), b.begin(), b.end());
    return entry;
}

// The response of a whole entry of `key`; nothing for anything else.
std::optional<CompileResponse> decodeEntry(std::span<const uint8_t> entry, const std::string& key)
{
    if (entry.size() < kHeaderBytes || std::memcmp(entry.data(), kEntryMagic.data(), kEntryMagic.size()) != 0
        || getU32(entry.data() + 8) != kEntryVersion || getU32(entry.data() + 12) != 0)
        return std::nullopt;
    const std::span<const uint8_t> body = entry.subspan(kHeaderBytes);
    if (bytesHash(body) != ContentHash{getU64(entry.data() + 16), getU64(entry.data() + 24)})
        return std::nullopt;
    ByteReader r(body);
    std::string storedKey;
    uint32_t result = 0;
    CompileResponse response;
    uint32_t probes = 0;
    if (!r.str(storedKey) || storedKey != key || !r.u32(result) || !r.bytes(response.code)
        || !r.str(response.messages) || !r.u32(probes))
        return std::nullopt;
    response.result = int32_t(result);
    for (uint32_t i = 0; i < probes; ++i) {
        IncludeProbe probe;
        uint32_t found = 0;
        if (!r.str(probe.path) || !r.u32(found) || found > 1 || !readHash(r, probe.content))
            return std::nullopt;
        probe.found = found != 0;
        response.includeProbes.push_back(std::move(probe));
    }
    if (!r.atEnd())
        return std::nullopt;
    return response;
}

std::string hex(const ContentHash& hash)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (uint64_t part : {hash.high, hash.low})
        for (int shift = 60; shift >= 0; shift -= 4)
            out += digits[(part >> shift) & 0xF];
    return out;
}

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

bool mayIncludeFiles(std::string_view source)
{
    // A directive may be split over continued lines ("#inc\<newline>lude").
    std::string joined;
    joined.reserve(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '\\' && i + 1 < source.size() && source[i + 1] == '\n') {
            ++i;
            continue;
        }
        if (source[i] == '\\' && i + 2 < source.size() && source[i + 1] == '\r' && source[i + 2] == '\n') {
            i += 2;
            continue;
        }
        joined += source[i];
    }
    return joined.find("include") != std::string::npos;
}

std::optional<std::string> shaderCacheKey(const CompileRequest& request, const std::string& helperIdentity)
{
    if (helperIdentity.empty())
        return std::nullopt;
    const bool includes = mayIncludeFiles(request.source);
    if (includes && request.includes == CompileRequest::Includes::Caller)
        return std::nullopt;
    ByteWriter w;
    w.str("d3d11gl shader cache key");
    w.u32(kEntryVersion);
    w.str(helperIdentity);
    writeCompileInputs(w, request);
    w.u32(uint32_t(request.includes));
    // Relative include names are looked for from here; without an #include
    // the folder changes nothing, and the programs' own shaders are found
    // from wherever they start.
    w.u32(includes ? 1 : 0);
    if (includes)
        w.str(request.currentDirectory);
    const std::vector<uint8_t>& bytes = w.data();
    return std::string(bytes.begin(), bytes.end());
}

std::string helperIdentity(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return {};
    return "size " + std::to_string(st.st_size) + ", modified " + std::to_string(st.st_mtim.tv_sec) + "."
        + std::to_string(st.st_mtim.tv_nsec);
}

fs::path shaderCacheEntryPath(const fs::path& folder, const std::string& key)
{
    return folder / (hex(contentHash(key)) + ".shader");
}

std::optional<CompileResponse> findCachedShader(const fs::path& folder, const std::string& key)
{
    std::optional<std::vector<uint8_t>> entry = readWhole(shaderCacheEntryPath(folder, key), kHeaderBytes + kMaxBodyBytes);
    if (!entry)
        return std::nullopt;
    std::optional<CompileResponse> response = decodeEntry(*entry, key);
    if (!response || !probesStillHold(response->includeProbes))
        return std::nullopt;
    return response;
}

bool storeCachedShader(const fs::path& folder, const std::string& key, const CompileResponse& response)
{
    for (const IncludeProbe& probe : response.includeProbes)
        if (probe.anyCase)
            return false;
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path target = shaderCacheEntryPath(folder, key);
    std::string temporary = target.string() + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const std::vector<uint8_t> entry = encodeEntry(key, response);
    bool ok = ::fchmod(fd, 0644) == 0 && writeAll(fd, entry);
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

std::optional<fs::path> defaultShaderCacheFolder()
{
    if (const char* env = std::getenv("SUITE_SHADER_CACHE"); env && *env) {
        if (std::strcmp(env, "off") == 0)
            return std::nullopt;
        return fs::path(env);
    }
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
        return fs::path(xdg) / "d3d11gl-shaders";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".cache" / "d3d11gl-shaders";
    return std::nullopt;
}

std::optional<fs::path> defaultShippedShaderFolder()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::nullopt;
    return self.parent_path() / "compiled-shaders";
}

} // namespace d3d11gl
