// The disk cache of compiled shaders, through D3DCompile2 with the real
// compiler helper behind a stand-in that counts its starts: a compile that
// reaches a helper starts one (idle helpers are dropped before each), one the
// cache serves starts none.
#include "platform/d3d11/internal/CompilerPool.h"
#include "platform/d3d11/internal/ShaderCache.h"
#include "platform/d3d11/tests/DamagedCacheEntries.h"
#include "platform/d3d11/tests/ShaderTestUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace d3d11gl::test;

namespace {

namespace fs = std::filesystem;

const char* const kCachedPixel = R"(
float4 main(float4 pos : SV_Position) : SV_Target
{
    return float4(SCALE, 0.25, 0.5, 1.0);
}
)";

const char* const kIncludingPixel = R"(#include "colour.hlsli"
float4 main(float4 pos : SV_Position) : SV_Target
{
    return COLOUR;
}
)";

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string codeBytes(const Compiled& c)
{
    return c.code ? std::string(static_cast<const char*>(c.data()), c.size()) : std::string();
}

class ShaderCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("shader-cache-test-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "src");
        cache_ = dir_ / "cache";
        helper_ = dir_ / "helper";
        std::ofstream(helper_) << "#!/bin/sh\necho started >> '" << (dir_ / "starts").string() << "'\nexec '"
                               << D3D11GL_COMPILER_HELPER_PATH << "' \"$@\"\n";
        fs::permissions(helper_, fs::perms::owner_all);
        d3d11gl::setCompilerHelperPath(helper_.string());
        d3d11gl::setShaderCacheFolders(cache_, std::nullopt);
        writeInclude("float4(0.0, 1.0, 0.0, 1.0)");
    }
    void TearDown() override
    {
        d3d11gl::setCompilerHelperPath("");
        d3d11gl::resetShaderCacheFolders();
        fs::remove_all(dir_);
    }

    void writeInclude(const std::string& colour)
    {
        std::ofstream(dir_ / "src" / "colour.hlsli") << "#define COLOUR " << colour << "\n";
    }

    // Helper starts so far.
    int starts() const
    {
        std::ifstream in(dir_ / "starts");
        int count = 0;
        for (std::string line; std::getline(in, line);)
            ++count;
        return count;
    }

    // A compile after idle helpers are dropped, and whether it started one.
    Compiled compile(const std::string& source, const char* entry = "main", const char* target = "ps_5_0",
        const char* scale = "0.5", UINT flags = D3DCOMPILE_DEBUG, bool* reachedHelper = nullptr)
    {
        d3d11gl::setCompilerHelperPath(helper_.string());
        const int before = starts();
        const std::string name = (dir_ / "src" / "shader.hlsl").string();
        const D3D_SHADER_MACRO defines[] = {{"SCALE", scale}, {nullptr, nullptr}};
        Compiled c = compileHlsl(source, entry, target, name.c_str(), defines, flags);
        if (reachedHelper)
            *reachedHelper = starts() > before;
        return c;
    }

    std::vector<fs::path> entries() const
    {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(cache_, ec))
            out.push_back(e.path());
        return out;
    }

    fs::path dir_;
    fs::path cache_;
    fs::path helper_;
};

TEST_F(ShaderCacheTest, AHitGivesTheCodeAndMessagesOfACompileWithoutAHelper)
{
    d3d11gl::setShaderCacheFolders(std::nullopt, std::nullopt);
    Compiled uncached = compile(kCachedPixel);
    ASSERT_EQ(uncached.result, S_OK) << uncached.messages;
    d3d11gl::setShaderCacheFolders(cache_, std::nullopt);

    bool reached = false;
    Compiled first = compile(kCachedPixel, "main", "ps_5_0", "0.5", D3DCOMPILE_DEBUG, &reached);
    ASSERT_EQ(first.result, S_OK) << first.messages;
    EXPECT_TRUE(reached);
    ASSERT_EQ(entries().size(), 1u);

    Compiled second = compile(kCachedPixel, "main", "ps_5_0", "0.5", D3DCOMPILE_DEBUG, &reached);
    ASSERT_EQ(second.result, S_OK) << second.messages;
    EXPECT_FALSE(reached);
    EXPECT_EQ(codeBytes(second), codeBytes(uncached));
    EXPECT_EQ(second.messages, uncached.messages);
}

// Each row changes one thing the result depends on: the compile reaches a
// helper again, and its result is kept beside the first.
TEST_F(ShaderCacheTest, AChangeOfWhatTheResultDependsOnMisses)
{
    struct Case {
        const char* name;
        const char* source;
        const char* entry;
        const char* target;
        const char* scale;
        UINT flags;
    };
    const std::string entryRenamed = std::string(kCachedPixel).replace(std::string(kCachedPixel).find("main"), 4, "other");
    const Case base{"base", kCachedPixel, "main", "ps_5_0", "0.5", D3DCOMPILE_DEBUG};
    const Case cases[] = {
        {"macro value", kCachedPixel, "main", "ps_5_0", "0.75", D3DCOMPILE_DEBUG},
        {"flag", kCachedPixel, "main", "ps_5_0", "0.5", D3DCOMPILE_DEBUG | D3DCOMPILE_SKIP_OPTIMIZATION},
        {"entry point", entryRenamed.c_str(), "other", "ps_5_0", "0.5", D3DCOMPILE_DEBUG},
        {"target", kCachedPixel, "main", "ps_4_0", "0.5", D3DCOMPILE_DEBUG},
        {"source", "\n\n\n\n" "float4 main() : SV_Target { return SCALE; }", "main", "ps_5_0", "0.5", D3DCOMPILE_DEBUG},
    };
    Compiled first = compile(base.source, base.entry, base.target, base.scale, base.flags);
    ASSERT_EQ(first.result, S_OK) << first.messages;
    size_t kept = entries().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool reached = false;
        Compiled changed = compile(c.source, c.entry, c.target, c.scale, c.flags, &reached);
        ASSERT_EQ(changed.result, S_OK) << changed.messages;
        EXPECT_TRUE(reached);
        EXPECT_EQ(entries().size(), ++kept);
        Compiled again = compile(c.source, c.entry, c.target, c.scale, c.flags, &reached);
        EXPECT_FALSE(reached);
        EXPECT_EQ(codeBytes(again), codeBytes(changed));
    }
}

// The included file's contents are part of what an entry holds: a changed
// file misses and gives the new code; a file that appears where an earlier
// compile found none misses too.
TEST_F(ShaderCacheTest, AChangedIncludedFileMisses)
{
    bool reached = false;
    Compiled green = compile(kIncludingPixel, "main", "ps_5_0", "0.5", D3DCOMPILE_DEBUG, &reached);
    ASSERT_EQ(green.result, S_OK) << green.messages;
    EXPECT_TRUE(reached);
    Compiled hit = compile(kIncludingPixel, "main", "ps_5_0", "0.5", D3DCOMPILE_DEBUG, &reached);
    EXPECT_FALSE(reached);
    EXPECT_EQ(codeBytes(hit), codeBytes(green));

    writeInclude("float4(1.0, 0.0, 0.0, 1.0)");
    Compiled red = compile(kIncludingPixel, "main", "ps_5_0", "0.5", D3DCOMPILE_DEBUG, &reached);
    ASSERT_EQ(red.result, S_OK) << red.messages;
    EXPECT_TRUE(reached);
    EXPECT_NE(codeBytes(red), codeBytes(green));
    d3d11gl::setShaderCacheFolders(std::nullopt, std::nullopt);
    Compiled uncachedRed = compile(kIncludingPixel);
    EXPECT_EQ(codeBytes(red), codeBytes(uncachedRed));
    d3d11gl::setShaderCacheFolders(cache_, std::nullopt);

    // The stage's own folder comes before the current directory: a file
    // included from further down the search is shadowed by a new one there.
    fs::create_directories(dir_ / "src" / "sub");
    const std::string nested = "#include \"sub/nested.hlsli\"\nfloat4 main() : SV_Target { return NESTED; }\n";
    std::ofstream(dir_ / "src" / "sub" / "nested.hlsli") << "#include \"inner.hlsli\"\n";
    std::ofstream(dir_ / "src" / "inner.hlsli") << "#define NESTED float4(0.0, 0.0, 1.0, 1.0)\n";
    Compiled outer = compile(nested, "main", "ps_5_0", "0.5", D3DCOMPILE_DEBUG, &reached);
    ASSERT_EQ(outer.result, S_OK) << outer.messages;
    std::ofstream(dir_ / "src" / "sub" / "inner.hlsli") << "#define NESTED float4(1.0, 1.0, 0.0, 1.0)\n";
    Compiled shadowed = compile(nested, "main", "ps_5_0", "0.5", D3DCOMPILE_DEBUG, &reached);
    ASSERT_EQ(shadowed.result, S_OK) << shadowed.messages;
    EXPECT_TRUE(reached);
    EXPECT_NE(codeBytes(shadowed), codeBytes(outer));
}

// An entry that is not whole and current is passed over: the compile
// reaches a helper, gives the same code, and leaves a whole entry that the
// next compile finds.
TEST_F(ShaderCacheTest, ADamagedTruncatedOrForeignEntryIsIgnoredAndReplaced)
{
    Compiled other = compile(kCachedPixel, "main", "ps_5_0", "0.125");
    ASSERT_EQ(other.result, S_OK) << other.messages;
    ASSERT_EQ(entries().size(), 1u);
    const std::string otherEntry = readText(entries()[0]);
    fs::remove(entries()[0]);
    Compiled good = compile(kCachedPixel);
    ASSERT_EQ(good.result, S_OK) << good.messages;
    ASSERT_EQ(entries().size(), 1u);
    const fs::path entryPath = entries()[0];
    const std::string whole = readText(entryPath);
    ASSERT_GT(whole.size(), 64u);

    const std::vector<d3d11gl::test::DamagedEntry> cases = d3d11gl::test::damagedEntries(whole, otherEntry);
    for (const d3d11gl::test::DamagedEntry& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(entryPath, std::ios::binary | std::ios::trunc) << c.bytes;
        bool reached = false;
        Compiled again = compile(kCachedPixel, "main", "ps_5_0", "0.5", D3DCOMPILE_DEBUG, &reached);
        ASSERT_EQ(again.result, S_OK) << again.messages;
        EXPECT_TRUE(reached);
        EXPECT_EQ(codeBytes(again), codeBytes(good));
        EXPECT_EQ(readText(entryPath), whole);
        compile(kCachedPixel, "main", "ps_5_0", "0.5", D3DCOMPILE_DEBUG, &reached);
        EXPECT_FALSE(reached);
    }
}

// A cache folder that cannot be made or written to costs only the speed-up.
// (The tests may run as root, whom permissions do not stop: the folder's
// place is taken by a file.)
TEST_F(ShaderCacheTest, AFolderThatCannotBeWrittenStillCompiles)
{
    std::ofstream(dir_ / "file") << "not a folder";
    d3d11gl::setShaderCacheFolders(dir_ / "file" / "cache", std::nullopt);
    for (int i = 0; i < 2; ++i) {
        bool reached = false;
        Compiled c = compile(kCachedPixel, "main", "ps_5_0", "0.5", D3DCOMPILE_DEBUG, &reached);
        ASSERT_EQ(c.result, S_OK) << c.messages;
        EXPECT_TRUE(reached);
    }
    EXPECT_FALSE(fs::exists(dir_ / "file" / "cache"));
}

// Failures are compiled each time: their messages may tell of this run.
TEST_F(ShaderCacheTest, AFailedCompileIsNotKept)
{
    Compiled broken = compile("float4 main() : SV_Target { return undefinedName; }");
    EXPECT_TRUE(FAILED(broken.result));
    EXPECT_TRUE(entries().empty());
}

// Compiles of one shader on several threads at once (as two programs would)
// leave one whole entry.
TEST_F(ShaderCacheTest, WritersAtOnceLeaveAWholeEntry)
{
    std::vector<std::thread> threads;
    std::vector<std::string> codes(4);
    for (size_t i = 0; i < codes.size(); ++i)
        threads.emplace_back([&, i] {
            const std::string name = (dir_ / "src" / "shader.hlsl").string();
            const D3D_SHADER_MACRO defines[] = {{"SCALE", "0.5"}, {nullptr, nullptr}};
            codes[i] = codeBytes(compileHlsl(kCachedPixel, "main", "ps_5_0", name.c_str(), defines));
        });
    for (std::thread& t : threads)
        t.join();
    std::vector<fs::path> kept = entries();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].extension(), ".shader");
    bool reached = false;
    Compiled hit = compile(kCachedPixel, "main", "ps_5_0", "0.5", D3DCOMPILE_DEBUG, &reached);
    EXPECT_FALSE(reached);
    EXPECT_EQ(codeBytes(hit), codes[0]);
}

// The programs' folder is read first and never written.
TEST_F(ShaderCacheTest, TheShippedFolderIsReadFirstAndNeverWritten)
{
    const fs::path shipped = dir_ / "shipped";
    d3d11gl::setShaderCacheFolders(shipped, std::nullopt);
    Compiled built = compile(kCachedPixel);
    ASSERT_EQ(built.result, S_OK) << built.messages;

    d3d11gl::setShaderCacheFolders(cache_, shipped);
    bool reached = false;
    Compiled hit = compile(kCachedPixel, "main", "ps_5_0", "0.5", D3DCOMPILE_DEBUG, &reached);
    EXPECT_FALSE(reached);
    EXPECT_EQ(codeBytes(hit), codeBytes(built));
    EXPECT_TRUE(entries().empty());

    Compiled missed = compile(kCachedPixel, "main", "ps_5_0", "0.25", D3DCOMPILE_DEBUG, &reached);
    EXPECT_TRUE(reached);
    EXPECT_EQ(entries().size(), 1u);
    EXPECT_EQ(std::distance(fs::directory_iterator(shipped), fs::directory_iterator()), 1);
}

// Whether a source may include a file decides whether the current directory
// is part of the key and whether a caller's include handler allows caching.
TEST(ShaderCacheKeyTest, SourcesThatMayIncludeFiles)
{
    struct Case {
        const char* source;
        bool mayInclude;
    };
    const Case cases[] = {
        {"float4 main() : SV_Target { return 1; }", false},
        {"#include \"a.hlsli\"\n", true},
        {"#  include <a.hlsli>\n", true},
        {"#inc\\\nlude \"a.hlsli\"\n", true},
        {"#inc\\\r\nlude \"a.hlsli\"\n", true},
        {"// include nothing\n", true},
        {"#define INC 1\n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(d3d11gl::mayIncludeFiles(c.source), c.mayInclude) << c.source;
}

TEST(ShaderCacheKeyTest, TheCurrentFolderCountsOnlyWhereFilesMayBeIncluded)
{
    d3d11gl::CompileRequest request;
    request.source = "float4 main() : SV_Target { return 1; }";
    request.currentDirectory = "/a";
    const auto plainA = d3d11gl::shaderCacheKey(request, "helper");
    request.currentDirectory = "/b";
    EXPECT_EQ(d3d11gl::shaderCacheKey(request, "helper"), plainA);
    EXPECT_NE(d3d11gl::shaderCacheKey(request, "another helper"), plainA);
    EXPECT_EQ(d3d11gl::shaderCacheKey(request, ""), std::nullopt);

    request.source = "#include \"x.hlsli\"\n";
    const auto includingB = d3d11gl::shaderCacheKey(request, "helper");
    request.currentDirectory = "/a";
    EXPECT_NE(d3d11gl::shaderCacheKey(request, "helper"), includingB);
    request.includes = d3d11gl::CompileRequest::Includes::Caller;
    EXPECT_EQ(d3d11gl::shaderCacheKey(request, "helper"), std::nullopt);
}

} // namespace
