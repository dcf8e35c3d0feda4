#pragma once
// The ways an entry file of the layer's caches (internal/CacheFile.h) may be
// found damaged, each as the bytes that stand in the entry's place: made
// from a whole entry and the whole entry of another key. The byte offsets
// are the file header's (format version at 8, checksum from 20).

#include <string>
#include <vector>

namespace d3d11gl::test {

struct DamagedEntry {
    const char* name;
    std::string bytes;
};

inline std::vector<DamagedEntry> damagedEntries(const std::string& whole, const std::string& otherKeys)
{
    auto flipped = [&whole](size_t at) {
        std::string b = whole;
        b[at] = char(b[at] ^ 0x01);
        return b;
    };
    return {
        {"empty", ""},
        {"header cut short", whole.substr(0, 20)},
        {"body cut short", whole.substr(0, whole.size() - 1)},
        {"a byte of the body changed", flipped(whole.size() / 2)},
        {"a byte of the checksum changed", flipped(20)},
        {"another format version", flipped(8)},
        {"not an entry", std::string(whole.size(), 'x')},
        {"another key's entry", otherKeys},
        {"longer than its header says", whole + "more"},
    };
}

} // namespace d3d11gl::test
