#include "vandril/core/FileCacheKey.h"

#include <algorithm>

namespace {

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// Byte rank in key order: the separator first, then bytes as unsigned values.
// UTF-8 byte order is code point order.
unsigned rank(char c) {
    return c == '/' ? 0u : static_cast<unsigned char>(c) + 1u;
}

} // namespace

FileCacheKey::FileCacheKey(const std::filesystem::path& path) {
    const std::string& native = path.native();
    text_.reserve(native.size());
    for (char c : native) {
        if (isSeparator(c)) {
            if (text_.empty() || text_.back() != '/') {
                text_.push_back('/');
            }
        } else {
            text_.push_back(c);
        }
    }
}

std::strong_ordering FileCacheKey::operator<=>(const FileCacheKey& other) const {
    if (rooted() != other.rooted()) {
        return rooted() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    return std::lexicographical_compare_three_way(
        text_.begin(), text_.end(), other.text_.begin(), other.text_.end(),
        [](char a, char b) { return rank(a) <=> rank(b); });
}
