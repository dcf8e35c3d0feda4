#pragma once
// Small text helpers shared by the engine and both programs: UTF-8 decoding,
// case-insensitive comparison and the file-name character filter.

#include <cstddef>
#include <string>
#include <string_view>

// Decodes UTF-8 into wide characters (one UTF-32 code point per wchar_t here).
// Malformed sequences become U+FFFD; nothing is rejected.
std::wstring utf8ToWide(std::string_view text);

// Encodes wide characters (UTF-32 code points) as UTF-8. Surrogates and values
// above U+10FFFF become U+FFFD. Paths held as wide text go to the file system
// through this, never through the locale's conversion.
std::string wideToUtf8(std::wstring_view text);

// Character traits that compare the letters a-z without regard to case ("C"
// locale folding). Bytes from 0x80 up compare as signed values, so they order
// before the ASCII range.
struct CaseInsensitiveCharTraits : std::char_traits<char> {
    static char foldCase(char c);
    static bool eq(char a, char b) { return foldCase(a) == foldCase(b); }
    static bool lt(char a, char b) { return foldCase(a) < foldCase(b); }
    static int compare(const char* a, const char* b, size_t n);
    static const char* find(const char* s, size_t n, char c);
};

// A string view over the folding traits; find() searches without regard to case.
class CaseInsensitiveStringView : public std::basic_string_view<char, CaseInsensitiveCharTraits> {
public:
    using Base = std::basic_string_view<char, CaseInsensitiveCharTraits>;
    using Base::Base;
    CaseInsensitiveStringView(std::string_view text) : Base(text.data(), text.size()) {}

    using Base::compare;
    // Compares with a NUL-terminated text; with equal prefixes the shorter orders first.
    int compare(const char* s) const;
};

// The character that may stand for `ch` in a file name: '_' for control codes
// and for " * / : < > ? \ |, every other code unchanged.
unsigned sanitizeFileNameChar(unsigned ch);
