#pragma once
// Small helpers shared by the sampler, writer and packing tests.

#include "pixtype/BlockSampler.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace pixtype::test {

// Special float inputs that the packing and writing tests feed in.
inline constexpr float kInf = std::numeric_limits<float>::infinity();
inline constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// A 1x1x1 surface over bytes that the test owns.
inline BlockSurface surfaceOf(const std::vector<uint8_t>& bytes, uint32_t w = 1, uint32_t h = 1, uint32_t d = 1) {
    return BlockSurface{bytes.data(), bytes.size(), w, h, d};
}

template <typename T>
std::vector<uint8_t> bytesOf(std::initializer_list<T> values) {
    std::vector<uint8_t> out(values.size() * sizeof(T));
    size_t at = 0;
    for (T v : values) {
        std::memcpy(out.data() + at, &v, sizeof v);
        at += sizeof v;
    }
    return out;
}

} // namespace pixtype::test
