#include "platform/d3d11/internal/ShaderCache.h"

#include "platform/d3d11/internal/CacheFile.h"
#include "platform/d3d11/internal/ShaderCode.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace d3d11gl {

namespace fs = std::filesystem;

namespace {

// An entry's body: the key, the response, the included files' probes.
constexpr CacheMagic kEntryMagic{'D', '3', 'G', 'L', 'S', 'H', 'D', 'R'};
constexpr uint32_t kEntryVersion = 1;
// A compile's response is one helper message at most (maxMessageBytes); the
// key is about the source's size.
constexpr uint64_t kMaxBodyBytes = uint64_t(2) * maxMessageBytes;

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
        std::optional<std::vector<uint8_t>> bytes = readWholeFile(probe.path, maxMessageBytes);
        if (!bytes || bytesContentHash(*bytes) != probe.content)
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
    return body.data();
}

// The response of a whole entry of `key`; nothing for anything else.
std::optional<CompileResponse> decodeEntry(std::span<const uint8_t> body, const std::string& key)
{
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
    return folder / (hexDigits(contentHash(key)) + ".shader");
}

std::optional<CompileResponse> findCachedShader(const fs::path& folder, const std::string& key)
{
    std::optional<std::vector<uint8_t>> body =
        readCacheFile(shaderCacheEntryPath(folder, key), kEntryMagic, kEntryVersion, kMaxBodyBytes);
    if (!body)
        return std::nullopt;
    std::optional<CompileResponse> response = decodeEntry(*body, key);
    if (!response || !probesStillHold(response->includeProbes))
        return std::nullopt;
    return response;
}

bool storeCachedShader(const fs::path& folder, const std::string& key, const CompileResponse& response)
{
    for (const IncludeProbe& probe : response.includeProbes)
        if (probe.anyCase)
            return false;
    return writeCacheFile(shaderCacheEntryPath(folder, key), kEntryMagic, kEntryVersion, encodeEntry(key, response));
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
