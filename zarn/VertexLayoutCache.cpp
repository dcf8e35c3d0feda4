#include "zarn/VertexLayoutCache.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kLayoutHashSeed = 54321;

uint32_t rotl32(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

uint32_t finalMix(uint32_t h) {
    h ^= h >> 16;
    h *= 0x85ebca6b;
    h ^= h >> 13;
    h *= 0xc2b2ae35;
    h ^= h >> 16;
    return h;
}

} // namespace

uint32_t murmurHash3_x86_32(const void* data, size_t length, uint32_t seed) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    const size_t blocks = length / 4;
    constexpr uint32_t c1 = 0xcc9e2d51;
    constexpr uint32_t c2 = 0x1b873593;
    uint32_t h = seed;
    for (size_t i = 0; i < blocks; ++i) {
        uint32_t k;
        std::memcpy(&k, bytes + i * 4, 4);
        k *= c1;
        k = rotl32(k, 15);
        k *= c2;
        h ^= k;
        h = rotl32(h, 13);
        h = h * 5 + 0xe6546b64;
    }
    const unsigned char* tail = bytes + blocks * 4;
    uint32_t k = 0;
    switch (length & 3) {
    case 3: k ^= uint32_t(tail[2]) << 16; [[fallthrough]];
    case 2: k ^= uint32_t(tail[1]) << 8; [[fallthrough]];
    case 1:
        k ^= tail[0];
        k *= c1;
        k = rotl32(k, 15);
        k *= c2;
        h ^= k;
    }
    h ^= uint32_t(length);
    return finalMix(h);
}

uint32_t vertexElementsHash(std::span<const VertexElement> elements) {
    std::vector<unsigned char> bytes(elements.size() * 12, 0);
    for (size_t i = 0; i < elements.size(); ++i) {
        unsigned char* out = bytes.data() + i * 12;
        out[0] = uint8_t(elements[i].semantic);
        out[1] = uint8_t(elements[i].format);
        std::memcpy(out + 4, &elements[i].slot, 4);
        std::memcpy(out + 8, &elements[i].offset, 4);
    }
    return murmurHash3_x86_32(bytes.data(), bytes.size(), kLayoutHashSeed);
}

std::shared_ptr<VertexLayout> VertexLayoutCache::get(std::span<const VertexElement> elements, const MakeLayout& make) {
    const uint32_t hash = vertexElementsHash(elements);
    auto it = std::lower_bound(entries_.begin(), entries_.end(), hash,
                               [](const Entry& e, uint32_t h) { return e.hash < h; });
    for (; it != entries_.end() && it->hash == hash; ++it) {
        if (std::ranges::equal(it->elements, elements)) {
            return it->layout;
        }
    }
    std::shared_ptr<VertexLayout> layout = make(elements);
    entries_.insert(it, Entry{hash, std::vector<VertexElement>(elements.begin(), elements.end()), layout});
    return layout;
}
