#include "vandril/core/PathFormat.h"
#include "vandril/core/Text.h"

#include <gtest/gtest.h>

namespace {

TEST(TextTest, DecodesUtf8AndReplacesMalformedSequences) {
    struct Case {
        std::string input;
        std::wstring expected;
    };
    const Case cases[] = {
        {"", L""},
        {"abc", L"abc"},
        {"\xC3\xA4", std::wstring(1, wchar_t(0xE4))},
        {"\xE2\x82\xAC", std::wstring(1, wchar_t(0x20AC))},
        {"\xF0\x9F\x98\x80", std::wstring(1, wchar_t(0x1F600))},
        {"a\xFF" "b", L"a\uFFFDb"},           // byte that never starts a sequence
        {"\xC0\xAF", L"\uFFFD\uFFFD"},         // overlong form
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"}, // surrogate
        {"\xE2\x82", L"\uFFFD"},               // cut short at the end
        {"\xE2\x82x", L"\uFFFDx"},             // cut short in the middle
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8ToWide(c.input), c.expected) << "input of " << c.input.size() << " bytes";
    }
}

TEST(TextTest, EncodesWideTextAsUtf8AndReplacesInvalidCodePoints) {
    struct Case {
        std::wstring input;
        std::string expected;
    };
    const Case cases[] = {
        {L"", ""},
        {L"abc", "abc"},
        {std::wstring(1, wchar_t(0xE4)), "\xC3\xA4"},
        {std::wstring(1, wchar_t(0x20AC)), "\xE2\x82\xAC"},
        {std::wstring(1, wchar_t(0x1F600)), "\xF0\x9F\x98\x80"},
        {std::wstring(1, wchar_t(0xD800)), "\xEF\xBF\xBD"},
        {std::wstring(1, wchar_t(0x110000)), "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wideToUtf8(c.input), c.expected);
        if (c.expected != "\xEF\xBF\xBD") {
            EXPECT_EQ(utf8ToWide(wideToUtf8(c.input)), c.input);
        }
    }
}

TEST(TextTest, ComparesWithoutRegardToCase) {
    EXPECT_EQ(CaseInsensitiveCharTraits::compare("abc", "ABD", 3), -1);
    EXPECT_EQ(CaseInsensitiveCharTraits::compare("Half", "HALF", 4), 0);
    // Bytes from 0x80 up order before ASCII, and are never folded.
    EXPECT_EQ(CaseInsensitiveCharTraits::compare("\xE4", "a", 1), -1);
    EXPECT_EQ(CaseInsensitiveCharTraits::compare("\xE4", "\xC4", 1), 1);

    const CaseInsensitiveStringView half("half");
    EXPECT_EQ(half.compare("HALF"), 0);
    EXPECT_EQ(half.compare("HALFX"), -1);
    EXPECT_EQ(half.compare("HAL"), 1);
}

TEST(TextTest, FindsSubstringsWithoutRegardToCase) {
    const CaseInsensitiveStringView name("gColorMinMax");
    EXPECT_EQ(name.find("minmax"), 6u);
    EXPECT_EQ(name.find("GCOLOR"), 0u);
    EXPECT_EQ(name.find("range"), CaseInsensitiveStringView::npos);
}

TEST(TextTest, FormatsPathsAsTheyStand) {
    EXPECT_EQ(fmt::format("{}", std::filesystem::path("C:/tmp/{x}}.txt")), "C:/tmp/{x}}.txt");
    EXPECT_EQ(fmt::format("[{}]", std::filesystem::path("a b/c.dds")), "[a b/c.dds]");
}

TEST(TextTest, SanitizesFileNameCharacters) {
    for (unsigned c = 0; c < 32; ++c) {
        EXPECT_EQ(sanitizeFileNameChar(c), unsigned('_')) << c;
    }
    for (char c : std::string("\"*/:<>?\\|")) {
        EXPECT_EQ(sanitizeFileNameChar(static_cast<unsigned char>(c)), unsigned('_')) << c;
    }
    for (unsigned c : {unsigned(' '), unsigned('.'), unsigned('a'), unsigned('~'), 0x7Fu, 0xE4u, 0x20ACu}) {
        EXPECT_EQ(sanitizeFileNameChar(c), c) << c;
    }
}

} // namespace
