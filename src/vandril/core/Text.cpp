#include "vandril/core/Text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "vandril/core/internal/Utf8Sequence.h"

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

} // namespace

std::wstring utf8ToWide(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const uint8_t lead = p[i];
        const int len = utf8::sequenceLength(lead);
        if (len == 1) {
            out.push_back(wchar_t(lead));
            ++i;
            continue;
        }
        // A malformed sequence is replaced by one U+FFFD covering its longest valid prefix.
        if (len == 0 || i + 1 >= n || !utf8::secondByteValid(lead, p[i + 1])) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        uint32_t cp = lead & (0xFFu >> (len + 1));
        int used = 1;
        for (; used < len && i + used < n; ++used) {
            const uint8_t c = p[i + used];
            if ((c & 0xC0) != 0x80) break;
            cp = (cp << 6) | (c & 0x3F);
        }
        out.push_back(used == len ? wchar_t(cp) : kReplacement);
        i += size_t(used);
    }
    return out;
}

std::string wideToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (const wchar_t ch : text) {
        auto cp = static_cast<uint32_t>(ch);
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            cp = kReplacement;
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

char CaseInsensitiveCharTraits::foldCase(char c) {
    // Only a-z fold; never hand a negative char to toupper.
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

int CaseInsensitiveCharTraits::compare(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<signed char>(foldCase(a[i]));
        const auto y = static_cast<signed char>(foldCase(b[i]));
        if (x < y) return -1;
        if (x > y) return 1;
    }
    return 0;
}

const char* CaseInsensitiveCharTraits::find(const char* s, size_t n, char c) {
    const char folded = foldCase(c);
    for (size_t i = 0; i < n; ++i) {
        if (foldCase(s[i]) == folded) return s + i;
    }
    return nullptr;
}

int CaseInsensitiveStringView::compare(const char* s) const {
    const size_t m = std::strlen(s);
    const size_t k = size();
    const int r = CaseInsensitiveCharTraits::compare(data(), s, std::min(k, m));
    if (r != 0) return r;
    if (k < m) return -1;
    if (k > m) return 1;
    return 0;
}

unsigned sanitizeFileNameChar(unsigned ch) {
    if (ch < 32) return '_';
    switch (ch) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
        return '_';
    default:
        return ch;
    }
}
