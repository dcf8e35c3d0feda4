#include "vandril/core/Hash.h"

#include <bit>
#include <cstring>

namespace {

// The published x64 128-bit variant, with its constants and finaliser; blocks
// are read as little-endian words whatever the alignment of the data.
constexpr uint64_t kC1 = 0x87c37b91114253d5ull;
constexpr uint64_t kC2 = 0x4cf5ad432745937full;

uint64_t fmix64(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ull;
    k ^= k >> 33;
    return k;
}

uint64_t readWord(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) {
        v = std::byteswap(v);
    }
    return v;
}

uint64_t mixK1(uint64_t k1) { return std::rotl(k1 * kC1, 31) * kC2; }
uint64_t mixK2(uint64_t k2) { return std::rotl(k2 * kC2, 33) * kC1; }

// The last 1 to 15 bytes, gathered as the published code does.
void mixTail(const uint8_t* tail, size_t count, uint64_t& h1, uint64_t& h2) {
    uint64_t k1 = 0;
    uint64_t k2 = 0;
    for (size_t i = count; i > 8; --i) {
        k2 ^= uint64_t(tail[i - 1]) << (8 * (i - 9));
    }
    for (size_t i = count < 8 ? count : 8; i > 0; --i) {
        k1 ^= uint64_t(tail[i - 1]) << (8 * (i - 1));
    }
    if (count > 8) {
        h2 ^= mixK2(k2);
    }
    h1 ^= mixK1(k1);
}

} // namespace

void murmurHash3_x64_128(const void* data, int length, uint64_t out[2]) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    const size_t len = length > 0 ? size_t(length) : 0;
    const size_t blocks = len / 16;

    uint64_t h1 = kMurmurSeed;
    uint64_t h2 = kMurmurSeed;
    for (size_t i = 0; i < blocks; ++i) {
        h1 ^= mixK1(readWord(bytes + i * 16));
        h1 = (std::rotl(h1, 27) + h2) * 5 + 0x52dce729;
        h2 ^= mixK2(readWord(bytes + i * 16 + 8));
        h2 = (std::rotl(h2, 31) + h1) * 5 + 0x38495ab5;
    }
    if (len % 16 != 0) {
        mixTail(bytes + blocks * 16, len % 16, h1, h2);
    }

    h1 ^= uint64_t(len);
    h2 ^= uint64_t(len);
    h1 += h2;
    h2 += h1;
    h1 = fmix64(h1);
    h2 = fmix64(h2);
    h1 += h2;
    h2 += h1;
    out[0] = h1;
    out[1] = h2;
}

uint64_t hashString(std::string_view text) {
    uint64_t out[2];
    murmurHash3_x64_128(text.data(), int(text.size()), out);
    return out[0] ^ out[1];
}
