#include "platform/d3d11/internal/ProgramCache.h"

#include "platform/d3d11/internal/CacheFile.h"
#include "platform/d3d11/internal/ShaderCode.h"

#include <epoxy/gl.h>

namespace d3d11gl {

namespace fs = std::filesystem;

namespace {

// An entry's body: the key, the binary's format and the binary.
constexpr CacheMagic kProgramEntryMagic{'D', '3', 'G', 'L', 'P', 'R', 'O', 'G'};
constexpr uint32_t kProgramEntryVersion = 1;
// Far above a program's binary and its stages' texts.
constexpr uint64_t kMaxProgramBodyBytes = uint64_t(256) << 20;

std::string glText(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

struct Entry {
    uint32_t format = 0;
    std::vector<uint8_t> binary;
};

std::optional<Entry> findEntry(const fs::path& folder, const std::string& key)
{
    std::optional<std::vector<uint8_t>> body =
        readCacheFile(programCacheEntryPath(folder, key), kProgramEntryMagic, kProgramEntryVersion, kMaxProgramBodyBytes);
    if (!body)
        return std::nullopt;
    ByteReader r(*body);
    std::string storedKey;
    Entry entry;
    if (!r.str(storedKey) || storedKey != key || !r.u32(entry.format) || !r.bytes(entry.binary) || !r.atEnd()
        || entry.binary.empty())
        return std::nullopt;
    return entry;
}

} // namespace

std::string programCacheKey(const std::string& driver, std::span<const ProgramStageText> stages)
{
    ByteWriter w;
    w.str("d3d11gl program cache key");
    w.u32(kProgramEntryVersion);
    w.str(driver);
    w.u32(uint32_t(stages.size()));
    for (const ProgramStageText& stage : stages) {
        w.u32(stage.stage);
        w.str(stage.text);
    }
    const std::vector<uint8_t>& bytes = w.data();
    return std::string(bytes.begin(), bytes.end());
}

fs::path programCacheEntryPath(const fs::path& folder, const std::string& key)
{
    return folder / (hexDigits(contentHash(key)) + ".program");
}

std::optional<std::string> currentProgramDriver()
{
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    if (formats <= 0)
        return std::nullopt;
    return glText(GL_VENDOR) + "\n" + glText(GL_RENDERER) + "\n" + glText(GL_VERSION) + "\n"
        + glText(GL_SHADING_LANGUAGE_VERSION);
}

uint32_t loadCachedProgram(const fs::path& folder, std::span<const ProgramStageText> stages)
{
    const std::optional<std::string> driver = currentProgramDriver();
    if (!driver)
        return 0;
    const std::optional<Entry> entry = findEntry(folder, programCacheKey(*driver, stages));
    if (!entry)
        return 0;
    GLuint program = glCreateProgram();
    glProgramBinary(program, entry->format, entry->binary.data(), GLsizei(entry->binary.size()));
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

bool storeCachedProgram(const fs::path& folder, uint32_t program, std::span<const ProgramStageText> stages)
{
    const std::optional<std::string> driver = currentProgramDriver();
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (!driver || length <= 0)
        return false;
    std::vector<uint8_t> binary(static_cast<size_t>(length));
    GLenum format = 0;
    GLsizei written = 0;
    glGetProgramBinary(program, length, &written, &format, binary.data());
    if (written <= 0)
        return false;
    binary.resize(size_t(written));
    ByteWriter body;
    body.str(programCacheKey(*driver, stages));
    body.u32(format);
    body.bytes(binary);
    return writeCacheFile(programCacheEntryPath(folder, programCacheKey(*driver, stages)), kProgramEntryMagic,
        kProgramEntryVersion, body.data());
}

void markRetrievable(uint32_t program)
{
    glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
}

} // namespace d3d11gl
