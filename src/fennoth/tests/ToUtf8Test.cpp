#include "fennoth/text/ToUtf8.h"

#include <gtest/gtest.h>

namespace {

TEST(ToUtf8, EncodesEveryLengthAndReplacesWhatIsNoScalarValue) {
    const struct {
        std::wstring wide;
        std::string utf8;
    } rows[] = {
        {L"", ""},
        {L"KTX 11", "KTX 11"},
        {std::wstring(1, wchar_t(0xAB)), "\xC2\xAB"},
        {std::wstring(1, wchar_t(0x20AC)), "\xE2\x82\xAC"},
        {std::wstring(1, wchar_t(0x1F600)), "\xF0\x9F\x98\x80"},
        {std::wstring(1, wchar_t(0xD800)), "\xEF\xBF\xBD"},
        {std::wstring(1, wchar_t(0x110000)), "\xEF\xBF\xBD"},
        {std::wstring(1, wchar_t(0)), std::string(1, '\0')},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(toUtf8(row.wide), row.utf8);
    }
}

} // namespace
