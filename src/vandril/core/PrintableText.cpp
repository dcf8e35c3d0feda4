#include "vandril/core/PrintableText.h"

#include <cstdint>

#include "vandril/core/internal/Utf8Sequence.h"

namespace {

// The length of the well-formed UTF-8 sequence at p[i] (with its code point
// in `cp`), or 0 when the bytes there are malformed.
size_t wellFormedAt(const uint8_t* p, size_t n, size_t i, uint32_t& cp) {
    const int len = utf8::sequenceLength(p[i]);
    if (len == 0) {
        return 0;
    }
    if (len == 1) {
        cp = p[i];
        return 1;
    }
    if (i + size_t(len) > n || !utf8::secondByteValid(p[i], p[i + 1])) {
        return 0;
    }
    cp = p[i] & (0xFFu >> (len + 1));
    for (int k = 1; k < len; ++k) {
        if ((p[i + size_t(k)] & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (p[i + size_t(k)] & 0x3F);
    }
    return size_t(len);
}

bool isControl(uint32_t cp) {
    return (cp < 0x20 && cp != '\n' && cp != '\t') || (cp >= 0x7F && cp <= 0x9F);
}

void appendEscaped(std::string& out, uint8_t byte) {
    constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

} // namespace

std::string printableText(std::string_view text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n;) {
        uint32_t cp = 0;
        const size_t len = wellFormedAt(p, n, i, cp);
        if (len == 0) {
            appendEscaped(out, p[i++]);
        } else if (isControl(cp)) {
            for (size_t k = 0; k < len; ++k) {
                appendEscaped(out, p[i++]);
            }
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    return out;
}
