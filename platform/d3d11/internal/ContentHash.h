#pragma once
// A 128-bit hash of bytes (FNV-1a, 128-bit parameters), for telling whether
// a file or a compile's inputs changed. Not a defence against crafted
// collisions: the shader cache compares its whole key as well, and an
// included file changed into a colliding one on purpose gains nothing but
// its own stale shader.

#include <cstdint>
#include <string_view>

namespace d3d11gl {

struct ContentHash {
    uint64_t high = 0;
    uint64_t low = 0;
    friend bool operator==(const ContentHash&, const ContentHash&) = default;
};

class ContentHasher {
public:
    void add(std::string_view bytes)
    {
        for (unsigned char c : bytes) {
            state_ ^= c;
            state_ *= prime();
        }
    }
    // A length first, so that ("ab", "c") and ("a", "bc") differ.
    void addField(std::string_view bytes)
    {
        addNumber(bytes.size());
        add(bytes);
    }
    void addNumber(uint64_t value)
    {
        char bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = char((value >> (8 * i)) & 0xFF);
        add(std::string_view(bytes, 8));
    }
    ContentHash finish() const { return {uint64_t(state_ >> 64), uint64_t(state_)}; }

private:
    __extension__ using U128 = unsigned __int128;
    // The FNV 128-bit prime, 2^88 + 0x13B, and offset basis.
    static constexpr U128 prime() { return (U128(1) << 88) + 0x13B; }
    U128 state_ = (U128(0x6C62272E07BB0142ull) << 64) | 0x62B821756295C58Dull;
};

inline ContentHash contentHash(std::string_view bytes)
{
    ContentHasher h;
    h.add(bytes);
    return h.finish();
}

} // namespace d3d11gl
