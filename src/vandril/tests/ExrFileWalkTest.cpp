#include "vandril/image/ExrFileWalk.h"

#include "ExrTestFiles.h"
#include "ImageReaderFixtures.h"

#include <OpenEXR/ImfPreviewImage.h>
#include <OpenEXR/ImfStringVectorAttribute.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sstream>
#include <string>

// The sanitizer runtime reports every allocation, C and C++ alike, to hooks a
// program installs; the test counts the largest one made during a load.
#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#define EXR_WALK_COUNTS_ALLOCATIONS 1
#endif

namespace {

using namespace exr_test;
using Error = ImageLoader::Error;
using Status = ImageLoader::Status;

// The largest single allocation made while armed, on any thread (the
// library decodes on its own workers).
std::atomic<bool> armed{false};
std::atomic<size_t> largest{0};

[[maybe_unused]] void onMalloc(const volatile void*, size_t size) {
    if (!armed.load(std::memory_order_relaxed)) {
        return;
    }
    size_t seen = largest.load(std::memory_order_relaxed);
    while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

[[maybe_unused]] void onFree(const volatile void*) {}

bool countAllocations() {
#ifdef EXR_WALK_COUNTS_ALLOCATIONS
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    return installed;
#else
    return false;
#endif
}

// What a file keeps its chunks in and which declaration is damaged.
enum class Damage { AttributeSize, Offset, ChunkSize };

struct FileKind {
    const char* name;
    std::string (*write)();
    uint64_t chunks; // offset table entries of every part
    bool tiled;
    bool multiPart;
};

std::string scanLine() {
    return writeScanLine(TestImage{{{0, 0}, {7, 5}}, {{"R"}, {"G", Imf::FLOAT}}});
}
std::string tiled() {
    return writeTiled(TestImage{{{0, 0}, {7, 5}}, {{"Y"}}}, Imf::TileDescription(4, 4));
}
std::string multiPart() {
    return writeMultiPart(
        {TestImage{{{0, 0}, {3, 1}}, {{"R"}}}, TestImage{{{0, 0}, {2, 1}}, {{"Z", Imf::FLOAT}}}});
}

constexpr FileKind kKinds[] = {
    {"ScanLine", scanLine, 6, false, false}, // uncompressed: one line per chunk
    {"Tiled", tiled, 4, true, false},        // 8 x 6 in 4 x 4 tiles
    {"MultiPart", multiPart, 4, false, true},
};

uint64_t u64At(const std::string& bytes, size_t at) {
    uint64_t v;
    std::memcpy(&v, bytes.data() + at, 8);
    return v;
}

// The offset tables start where the first entry points `entries` entries on:
// the library writes the first chunk right after the tables.
size_t offsetTableStart(const std::string& bytes, uint64_t entries) {
    for (size_t at = 8; at + 8 <= bytes.size(); ++at) {
        if (u64At(bytes, at) == at + 8 * entries) {
            return at;
        }
    }
    ADD_FAILURE() << "no offset table";
    return 0;
}

void damage(std::string& bytes, const FileKind& kind, Damage what) {
    const size_t table = offsetTableStart(bytes, kind.chunks);
    switch (what) {
    case Damage::AttributeSize: {
        const std::string key("channels\0chlist\0", 16);
        const int32_t size = 0x6F000000;
        std::memcpy(bytes.data() + bytes.find(key) + key.size(), &size, 4);
        break;
    }
    case Damage::Offset: {
        const uint64_t offset = uint64_t(1) << 40;
        std::memcpy(bytes.data() + table + 8, &offset, 8);
        break;
    }
    case Damage::ChunkSize: {
        const size_t chunk = size_t(u64At(bytes, table));
        const int32_t size = 0x7FFFFF00;
        std::memcpy(bytes.data() + chunk + (kind.multiPart ? 4 : 0) + (kind.tiled ? 16 : 4), &size, 4);
        break;
    }
    }
}

// Loads `bytes`, which must be refused (as a truncation unless told) before
// the library opens the file, with no allocation during the load larger than
// the file.
void expectRefusedWithinTheFileSize(const std::string& bytes, Error expected = Error::NotEnoughData) {
    const bool counting = countAllocations();
    std::istringstream stream(bytes);
    OpenExrLoader reader;
    largest.store(0);
    armed.store(true);
    const bool accepted = reader.canLoad(stream);
    if (accepted) {
        reader.load(stream, 0);
    }
    armed.store(false);

    ASSERT_TRUE(accepted);
    EXPECT_EQ(reader.status, Status::Failed);
    EXPECT_EQ(reader.error, expected) << reader.message;
    EXPECT_NE(reader.message.find(expected == Error::NotEnoughData ? "declares" : "do not match"),
              std::string::npos)
        << reader.message;
    EXPECT_TRUE(reader.textures.empty());
    EXPECT_TRUE(reader.parts.empty());
    if (!counting) {
        GTEST_SKIP() << "allocations are counted only in the sanitizer build";
    }
    EXPECT_LE(largest.load(), bytes.size());
}

class ExrFileWalkTest : public testing::TestWithParam<std::tuple<size_t, Damage>> {};

TEST_P(ExrFileWalkTest, RefusesDeclarationsBeyondTheFileBeforeAllocating) {
    const FileKind& kind = kKinds[std::get<0>(GetParam())];
    std::string bytes = kind.write();
    damage(bytes, kind, std::get<1>(GetParam()));
    expectRefusedWithinTheFileSize(bytes);
}

std::string caseName(const testing::TestParamInfo<std::tuple<size_t, Damage>>& info) {
    constexpr const char* kDamages[] = {"AttributeSize", "Offset", "ChunkSize"};
    return std::string(kKinds[std::get<0>(info.param)].name) + kDamages[int(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ExrFileWalkTest,
                         testing::Combine(testing::Values(size_t(0), size_t(1), size_t(2)),
                                          testing::Values(Damage::AttributeSize, Damage::Offset,
                                                          Damage::ChunkSize)),
                         caseName);

// A scan-line file with a string vector and a preview image, whose values
// the library sizes from counts inside the attribute.
std::string withSizedValues() {
    const TestImage image{{{0, 0}, {3, 1}}, {{"R"}}};
    Imf::Header header = makeHeader(image);
    header.insert("notes", Imf::StringVectorAttribute({"first", "second"}));
    header.setPreviewImage(Imf::PreviewImage(2, 2));
    return writeScanLine(image, &header);
}

void patchAfter(std::string& bytes, const std::string& key, size_t offset, int32_t value) {
    const size_t at = bytes.find(key);
    ASSERT_NE(at, std::string::npos);
    std::memcpy(bytes.data() + at + key.size() + offset, &value, 4);
}

// A string's length or a preview's extent beyond its attribute's bytes
// (2 GB and 256 MB here) is refused like an attribute beyond the file.
TEST(ExrFileWalkTest, RefusesValuesLargerThanTheirAttribute) {
    const std::string intact = withSizedValues();
    ASSERT_TRUE(readExr(intact));
    EXPECT_EQ(readExr(intact)->status, Status::Loaded) << readExr(intact)->message;

    std::string longString = intact;
    patchAfter(longString, std::string("notes\0stringvector\0", 19), 4, 0x7F000000);
    expectRefusedWithinTheFileSize(longString);

    std::string widePreview = intact;
    patchAfter(widePreview, std::string("preview\0preview\0", 16), 4, 8000);
    patchAfter(widePreview, std::string("preview\0preview\0", 16), 8, 8000);
    expectRefusedWithinTheFileSize(widePreview);
}

// A value whose layout ends elsewhere than its attribute would make the
// library read the rest of the header from another place than the walk did:
// a channel list one byte longer than declared, a compression of two bytes,
// and a file the fuzz target found, whose channel list runs on into a
// string of 2 GB.
TEST(ExrFileWalkTest, RefusesValuesThatDoNotFillTheirAttribute) {
    const std::string intact = multiPart();
    const std::string channels("channels\0chlist\0", 16);
    int32_t listSize;
    std::memcpy(&listSize, intact.data() + intact.find(channels) + channels.size(), 4);
    std::string shortList = intact;
    patchAfter(shortList, channels, 0, listSize - 1);
    expectRefusedWithinTheFileSize(shortList, Error::InvalidData);

    std::string wideCompression = intact;
    patchAfter(wideCompression, std::string("compression\0compression\0", 24), 0, 2);
    expectRefusedWithinTheFileSize(wideCompression, Error::InvalidData);

    const std::vector<uint8_t> found =
        reader_test::fileBytes(reader_test::dataDir() / "exr" / "chlist-past-its-size.exr");
    ASSERT_FALSE(found.empty());
    expectRefusedWithinTheFileSize(std::string(found.begin(), found.end()), Error::InvalidData);
}

// The walk leaves an intact file to the library with the stream at its start.
TEST(ExrFileWalkTest, PassesIntactFilesAndRewinds) {
    for (const FileKind& kind : kKinds) {
        std::istringstream stream(kind.write());
        stream.seekg(5);
        const std::optional<ExrFileFault> fault = walkExrFile(stream);
        EXPECT_FALSE(fault) << kind.name << ": " << fault->failure.message;
        EXPECT_EQ(stream.tellg(), std::streampos(0)) << kind.name;
    }
}

} // namespace
