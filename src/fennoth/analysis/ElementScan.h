#pragma once
// The row scan of uncompressed formats made of equal-sized elements (8- to
// 64-bit integers, normalized and scaled codes, half, float and double
// channels): per element the smallest and largest raw value in the order its
// samples have, and whether a NaN was met, without building a sample per texel.
// Every such format turns an element into its sample value by a
// non-decreasing map (code / max, the float of an integer, the float of a
// half or double), so the samples of the extreme elements are the extreme
// samples.

#include "pixtype/FormatInfo.h"

#include <array>
#include <cstdint>
#include <optional>

// The extreme elements of a set of texels, as raw little-endian element bits.
struct ElementExtremes {
    std::array<uint64_t, 4> lowest{}; // per element, valid where `any`
    std::array<uint64_t, 4> highest{};
    std::array<bool, 4> any{}; // a non-NaN value was met
    std::array<bool, 4> nan{}; // a NaN was met
};

// The same for texels already decoded into floats, four channels each, met
// in pieces (a block's texels at a time); `lowest` and `highest` hold float
// bits per channel.
class FloatTexelScan {
public:
    FloatTexelScan();
    // `texels` texels at `rgba`, red, green, blue, alpha each.
    void add(const float* rgba, uint32_t texels);
    ElementExtremes result() const;

private:
    // Per channel: the extreme keys, and all-ones words for NaN met and value met.
    alignas(16) std::array<int32_t, 4> lowest_;
    alignas(16) std::array<int32_t, 4> highest_;
    alignas(16) std::array<int32_t, 4> nan_{};
    alignas(16) std::array<int32_t, 4> any_{};
};

// Scans `rowCount` rows of `width` texels; row r starts at rows + r * rowBytes.
// Empty when the format is not an element format (elementBytes() of 0).
std::optional<ElementExtremes> scanElements(const pixtype::FormatInfo& info, const uint8_t* rows,
                                            uint64_t rowBytes, uint32_t width, uint32_t rowCount);
