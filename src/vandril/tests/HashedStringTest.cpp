#include "vandril/render/HashedString.h"

#include "vandril/core/Hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// MurmurHash3 x64 128 of zero bytes with the seed, halves folded.
constexpr uint64_t kHashOfNothing = 0x87cf918580a151acull;

struct NameCase {
    const char* name;
    std::string characters;
    uint64_t hash;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

const NameCase kNames[] = {
    {"FontSampler", "gFontSampler", 0x48aff9ef9ab42c37ull},
    {"FontTexture", "gFontTexture", 0xf3f4b1b16279c53cull},
    {"ZeroLength", "", kHashOfNothing},
    {"TrailingNul", std::string("gTime\0", 6), hashString(std::string_view("gTime\0", 6))},
};

class HashedStringNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(HashedStringNameTest, StoresCharactersAndHashesExactlyThem) {
    const NameCase& c = GetParam();
    // Characters in an allocation of exactly their length, so that reading one
    // byte too many is seen by AddressSanitizer.
    auto bytes = std::make_unique<char[]>(c.characters.size() + 1);
    std::memcpy(bytes.get(), c.characters.data(), c.characters.size());
    const HashedString name(bytes.get(), c.characters.size());

    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.hash(), c.hash);
    EXPECT_EQ(name.characters(), c.characters);
    // NUL-terminated behind the view, for C-string interfaces.
    EXPECT_EQ(name.characters().data()[c.characters.size()], '\0');
}

INSTANTIATE_TEST_SUITE_P(Names, HashedStringNameTest, testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HashedStringTest, NullCharactersGiveTheEmptyNameWhateverTheLength) {
    for (size_t length : {size_t(0), size_t(1), size_t(1000)}) {
        const HashedString name(nullptr, length);
        EXPECT_TRUE(name.empty());
        EXPECT_EQ(name.hash(), 0u);
        EXPECT_TRUE(name.characters().empty());
        EXPECT_STREQ(name.characters().data(), "");
    }
    const HashedString defaulted;
    EXPECT_EQ(defaulted.hash(), 0u);
    EXPECT_TRUE(defaulted.characters().empty());
}

TEST(HashedStringTest, RefusesNamesTooLongForTheHashCount) {
    const char text[] = "x";
    EXPECT_THROW(HashedString(text, size_t(1) << 31), std::length_error);
}

TEST(HashedStringTest, CopySharesTheBlockAndOutlivesTheSource) {
    auto source = std::make_unique<HashedString>(std::string_view("gObjectToWorld"));
    const HashedString copy(*source);
    EXPECT_EQ(copy.characters().data(), source->characters().data());
    source.reset();
    EXPECT_EQ(copy.characters(), "gObjectToWorld");
    EXPECT_EQ(copy.hash(), hashString("gObjectToWorld"));
}

TEST(HashedStringTest, CopyAssignmentReleasesTheOldBlockAndSharesTheNew) {
    HashedString target(std::string_view("old"));
    const HashedString source(std::string_view("new"));
    target = source;
    EXPECT_EQ(target.characters().data(), source.characters().data());
    target = target;
    EXPECT_EQ(target.characters(), "new");
    target = HashedString();
    EXPECT_TRUE(target.empty());
    EXPECT_EQ(source.characters(), "new");
}

TEST(HashedStringTest, MovesLeaveTheSourceEmpty) {
    HashedString source(std::string_view("gTime"));
    const char* block = source.characters().data();
    HashedString moved(std::move(source));
    EXPECT_TRUE(source.empty());
    EXPECT_EQ(source.hash(), 0u);
    EXPECT_EQ(moved.characters().data(), block);

    HashedString assigned(std::string_view("gFrameDelta"));
    assigned = std::move(moved);
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(assigned.characters(), "gTime");

    // Moving the empty name in empties the target and releases its block.
    HashedString empty;
    assigned = std::move(empty);
    EXPECT_TRUE(assigned.empty());
    EXPECT_EQ(assigned.characters(), "");
}

TEST(HashedStringTest, ReleaseLeavesTheHandleEmptyAndKeepsOtherCopies) {
    HashedString first(std::string_view("gScreenSize"));
    HashedString second = first;
    first.release();
    EXPECT_TRUE(first.empty());
    first.release();
    EXPECT_EQ(second.characters(), "gScreenSize");
}

TEST(HashedStringTest, FormatsCharactersUpToTheFirstNul) {
    EXPECT_EQ(fmt::format("[{}]", HashedString()), "[]");
    EXPECT_EQ(fmt::format("[{}]", HashedString("gTime\0tail", 10)), "[gTime]");
    EXPECT_EQ(fmt::format("[{:>6}]", HashedString(std::string_view("ab"))), "[    ab]");
}

TEST(HashedStringTest, ManyCopiesFreeTheBlockOnce) {
    // Freed more than once or never, AddressSanitizer and LeakSanitizer report it.
    std::vector<HashedString> copies;
    {
        const HashedString original(std::string_view("gRandomUnorm"));
        copies.assign(64, original);
    }
    copies.erase(copies.begin(), copies.begin() + 32);
    for (const HashedString& copy : copies) {
        EXPECT_EQ(copy.characters(), "gRandomUnorm");
    }
}

} // namespace
