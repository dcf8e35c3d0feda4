// The disk cache of linked OpenGL programs, through draws: each draw below
// binds a pixel shader object made for it, so the layer links its program
// again, from the cache when an entry takes. An entry written is a file put
// in place by a rename, so a hit leaves the entry's file (its inode) as it
// was and a link from the text puts a new one there.
#include "platform/d3d11/internal/CacheFile.h"
#include "platform/d3d11/internal/CompilerPool.h"
#include "platform/d3d11/internal/ProgramCache.h"
#include "platform/d3d11/internal/ShaderCode.h"
#include "platform/d3d11/tests/DamagedCacheEntries.h"
#include "platform/d3d11/tests/GlTestUtil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace d3d11gl::test;

namespace {

namespace fs = std::filesystem;

std::string programCacheRedPixel(const std::string& red)
{
    return "float4 main(float4 pos : SV_Position) : SV_Target { return float4(" + red + ", 0.25, 0.5, 1.0); }";
}

std::string programCacheFileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ino_t programCacheInode(const fs::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class ProgramCacheTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        dir_ = fs::temp_directory_path() / ("program-cache-test-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        d3d11gl::setShaderCacheFolders(dir_ / "cache", std::nullopt);
    }
    void TearDown() override
    {
        d3d11gl::resetShaderCacheFolders();
        fs::remove_all(dir_);
    }

    std::vector<fs::path> entries() const
    {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir_ / "cache", ec))
            if (e.path().extension() == ".program")
                found.push_back(e.path());
        std::sort(found.begin(), found.end());
        return found;
    }

    // The entry that a draw of `red` added.
    fs::path entryOfDraw(const std::string& red)
    {
        const std::vector<fs::path> before = entries();
        EXPECT_FLOAT_EQ(redAtCentre(programCacheRedPixel(red), 0), std::stof(red));
        for (const fs::path& entry : entries())
            if (std::find(before.begin(), before.end(), entry) == before.end())
                return entry;
        return {};
    }

    fs::path dir_;
};

// The driver offers the binaries this cache keeps; where it offers none the
// cache has nothing to do and the tests below say so.
bool programCacheDriverKeepsBinaries() { return d3d11gl::currentProgramDriver().has_value(); }

// A program linked from its text is kept, one entry per text; the next link
// of the same text takes it without writing, and draws the same values.
TEST_F(ProgramCacheTest, AHitDrawsAsTheProgramLinkedFromTextAndAnotherTextMisses)
{
    if (!programCacheDriverKeepsBinaries())
        GTEST_SKIP() << "the OpenGL driver offers no program binary format";
    const char* const reds[] = {"0.25", "0.5", "0.75", "1.0"};
    for (const char* red : reds) {
        SCOPED_TRACE(red);
        const size_t count = entries().size();
        const fs::path entry = entryOfDraw(red);
        if (entry.empty()) {
            ADD_FAILURE() << "no entry kept";
            continue;
        }
        EXPECT_EQ(entries().size(), count + 1);
        const ino_t stored = programCacheInode(entry);
        for (int again = 0; again < 2; ++again) {
            EXPECT_FLOAT_EQ(redAtCentre(programCacheRedPixel(red), 0), std::stof(red));
            EXPECT_EQ(programCacheInode(entry), stored) << "linked from its text again";
            EXPECT_EQ(entries().size(), count + 1);
        }
    }
}

TEST_F(ProgramCacheTest, ADamagedTruncatedForeignOrRefusedEntryIsIgnoredAndReplaced)
{
    if (!programCacheDriverKeepsBinaries())
        GTEST_SKIP() << "the OpenGL driver offers no program binary format";
    const fs::path otherPath = entryOfDraw("0.125");
    ASSERT_FALSE(otherPath.empty());
    const std::string other = programCacheFileText(otherPath);
    const fs::path entry = entryOfDraw("0.5");
    ASSERT_FALSE(entry.empty());
    const std::string whole = programCacheFileText(entry);
    ASSERT_GT(whole.size(), 64u);
    // A whole entry of this key whose binary the driver refuses, as one of
    // another build of the driver would be.
    d3d11gl::CacheMagic magic{};
    std::copy_n(whole.begin(), magic.size(), magic.begin());
    const auto body = d3d11gl::readCacheFile(entry, magic, 1, whole.size());
    ASSERT_TRUE(body.has_value());
    d3d11gl::ByteReader reader(*body);
    std::string key;
    uint32_t format = 0;
    std::vector<uint8_t> binary;
    ASSERT_TRUE(reader.str(key) && reader.u32(format) && reader.bytes(binary));
    d3d11gl::ByteWriter refused;
    refused.str(key);
    refused.u32(format);
    refused.bytes(std::vector<uint8_t>(binary.size(), 0x5A));
    const fs::path refusedPath = dir_ / "refused";
    ASSERT_TRUE(d3d11gl::writeCacheFile(refusedPath, magic, 1, refused.data()));

    std::vector<d3d11gl::test::DamagedEntry> cases = d3d11gl::test::damagedEntries(whole, other);
    cases.push_back({"a binary the driver refuses", programCacheFileText(refusedPath)});
    for (const d3d11gl::test::DamagedEntry& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(entry, std::ios::binary | std::ios::trunc) << c.bytes;
        const ino_t damaged = programCacheInode(entry);
        EXPECT_FLOAT_EQ(redAtCentre(programCacheRedPixel("0.5"), 0), 0.5f);
        EXPECT_NE(programCacheInode(entry), damaged) << "not replaced";
        EXPECT_TRUE(d3d11gl::readCacheFile(entry, magic, 1, whole.size() * 2).has_value());
        const ino_t replaced = programCacheInode(entry);
        EXPECT_FLOAT_EQ(redAtCentre(programCacheRedPixel("0.5"), 0), 0.5f);
        EXPECT_EQ(programCacheInode(entry), replaced) << "the replacement is not taken";
    }
}

// A cache folder that cannot be made or written to costs only the speed-up.
// (The tests may run as root, whom permissions do not stop: the folder's
// place is taken by a file.)
TEST_F(ProgramCacheTest, AFolderThatCannotBeWrittenStillDraws)
{
    std::ofstream(dir_ / "file") << "not a folder";
    d3d11gl::setShaderCacheFolders(dir_ / "file" / "cache", std::nullopt);
    for (const char* red : {"0.25", "0.25", "0.75"})
        EXPECT_FLOAT_EQ(redAtCentre(programCacheRedPixel(red), 0), std::stof(red));
    EXPECT_FALSE(fs::exists(dir_ / "file" / "cache"));
}

} // namespace
