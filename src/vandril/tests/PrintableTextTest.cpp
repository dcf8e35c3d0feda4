#include "vandril/core/PrintableText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PrintableTextTest, EscapesWhatIsNotPrintableUtf8) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {"Attribute \"channels\"", "Attribute \"channels\""},
        {"m\xC3\xBC\xC3\x9Fig \xE2\x82\xAC \xF0\x9F\x98\x80", "m\xC3\xBC\xC3\x9Fig \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"two\nlines\tand a tab", "two\nlines\tand a tab"},
        {"channels\x80" "chlist", "channels\\x80chlist"},           // a byte that never starts a sequence
        {std::string("a\0b\x1B[31m\r", 9), "a\\x00b\\x1B[31m\\x0D"},   // NUL, escape, carriage return
        {"\x7F", "\\x7F"},                                           // DEL
        {"\xC2\x85", "\\xC2\\x85"},                                  // C1 control (next line)
        {"\xC0\xAF", "\\xC0\\xAF"},                                  // overlong form
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                        // surrogate
        {"\xE2\x82", "\\xE2\\x82"},                                  // cut short at the end
        {"\xE2\x82x", "\\xE2\\x82x"},                                // cut short in the middle
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},              // above U+10FFFF
    };
    for (const Case& c : cases) {
        const std::string printable = printableText(c.input);
        EXPECT_EQ(printable, c.expected);
        EXPECT_EQ(printableText(printable), printable) << "a second pass changes nothing";
    }
}

} // namespace
