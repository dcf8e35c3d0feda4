#include "pixtype/Bc6hDecoder.h"

#include "pixtype/HalfFloat.h"
#include "pixtype/internal/BptcPartitions.h"

#include <array>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace pixtype {
namespace {

using internal::BptcBitReader;

// Header fields: endpoint component k * 3 + channel, k = 0..3 being region 0
// endpoints A and B, then region 1 endpoints A and B; and the shape number.
enum Field : uint8_t {
    R0, G0, B0, R1, G1, B1, R2, G2, B2, R3, G3, B3, Shape,
};

// A run of header bits: in stream order they fill bits `last`, then towards
// `first`, of the field. Runs written [9:0] fill bit 0 first; the reversed
// runs of modes 12 and 13 ([10:11], [10:15]) fill their top bit first.
struct Run {
    Field field;
    uint8_t first;
    uint8_t last;
};

struct Bc6hMode {
    uint8_t modeBits;         // 2 or 5
    uint8_t regions;          // 1 or 2
    bool transformed;         // endpoints other than the base are deltas
    uint8_t basePrecision;    // bits of endpoint A of region 0
    uint8_t deltaPrecision[3]; // bits of the other endpoints, R, G, B
    uint8_t runCount;
    Run runs[24];
};

// The fourteen modes with their header layouts after the mode bits, in the
// order of the BC6H mode table (mode values 0, 1, then 2, 6, ..., 30 and 3, 7, 11, 15).
constexpr Bc6hMode bc6hModes[14] = {
    {2, 2, true, 10, {5, 5, 5}, 19,
     {{G2, 4, 4}, {B2, 4, 4}, {B3, 4, 4}, {R0, 9, 0}, {G0, 9, 0}, {B0, 9, 0}, {R1, 4, 0}, {G3, 4, 4},
      {G2, 3, 0}, {G1, 4, 0}, {B3, 0, 0}, {G3, 3, 0}, {B1, 4, 0}, {B3, 1, 1}, {B2, 3, 0}, {R2, 4, 0},
      {B3, 2, 2}, {R3, 4, 0}, {B3, 3, 3}}},
    {2, 2, true, 7, {6, 6, 6}, 23,
     {{G2, 5, 5}, {G3, 4, 4}, {G3, 5, 5}, {R0, 6, 0}, {B3, 0, 0}, {B3, 1, 1}, {B2, 4, 4}, {G0, 6, 0},
      {B2, 5, 5}, {B3, 2, 2}, {G2, 4, 4}, {B0, 6, 0}, {B3, 3, 3}, {B3, 5, 5}, {B3, 4, 4}, {R1, 5, 0},
      {G2, 3, 0}, {G1, 5, 0}, {G3, 3, 0}, {B1, 5, 0}, {B2, 3, 0}, {R2, 5, 0}, {R3, 5, 0}}},
    {5, 2, true, 11, {5, 4, 4}, 18,
     {{R0, 9, 0}, {G0, 9, 0}, {B0, 9, 0}, {R1, 4, 0}, {R0, 10, 10}, {G2, 3, 0}, {G1, 3, 0}, {G0, 10, 10},
      {B3, 0, 0}, {G3, 3, 0}, {B1, 3, 0}, {B0, 10, 10}, {B3, 1, 1}, {B2, 3, 0}, {R2, 4, 0}, {B3, 2, 2},
      {R3, 4, 0}, {B3, 3, 3}}},
    {5, 2, true, 11, {4, 5, 4}, 20,
     {{R0, 9, 0}, {G0, 9, 0}, {B0, 9, 0}, {R1, 3, 0}, {R0, 10, 10}, {G3, 4, 4}, {G2, 3, 0}, {G1, 4, 0},
      {G0, 10, 10}, {G3, 3, 0}, {B1, 3, 0}, {B0, 10, 10}, {B3, 1, 1}, {B2, 3, 0}, {R2, 3, 0}, {B3, 0, 0},
      {B3, 2, 2}, {R3, 3, 0}, {G2, 4, 4}, {B3, 3, 3}}},
    {5, 2, true, 11, {4, 4, 5}, 20,
     {{R0, 9, 0}, {G0, 9, 0}, {B0, 9, 0}, {R1, 3, 0}, {R0, 10, 10}, {B2, 4, 4}, {G2, 3, 0}, {G1, 3, 0},
      {G0, 10, 10}, {B3, 0, 0}, {G3, 3, 0}, {B1, 4, 0}, {B0, 10, 10}, {B2, 3, 0}, {R2, 3, 0}, {B3, 1, 1},
      {B3, 2, 2}, {R3, 3, 0}, {B3, 4, 4}, {B3, 3, 3}}},
    {5, 2, true, 9, {5, 5, 5}, 19,
     {{R0, 8, 0}, {B2, 4, 4}, {G0, 8, 0}, {G2, 4, 4}, {B0, 8, 0}, {B3, 4, 4}, {R1, 4, 0}, {G3, 4, 4},
      {G2, 3, 0}, {G1, 4, 0}, {B3, 0, 0}, {G3, 3, 0}, {B1, 4, 0}, {B3, 1, 1}, {B2, 3, 0}, {R2, 4, 0},
      {B3, 2, 2}, {R3, 4, 0}, {B3, 3, 3}}},
    {5, 2, true, 8, {6, 5, 5}, 19,
     {{R0, 7, 0}, {G3, 4, 4}, {B2, 4, 4}, {G0, 7, 0}, {B3, 2, 2}, {G2, 4, 4}, {B0, 7, 0}, {B3, 3, 3},
      {B3, 4, 4}, {R1, 5, 0}, {G2, 3, 0}, {G1, 4, 0}, {B3, 0, 0}, {G3, 3, 0}, {B1, 4, 0}, {B3, 1, 1},
      {B2, 3, 0}, {R2, 5, 0}, {R3, 5, 0}}},
    {5, 2, true, 8, {5, 6, 5}, 21,
     {{R0, 7, 0}, {B3, 0, 0}, {B2, 4, 4}, {G0, 7, 0}, {G2, 5, 5}, {G2, 4, 4}, {B0, 7, 0}, {G3, 5, 5},
      {B3, 4, 4}, {R1, 4, 0}, {G3, 4, 4}, {G2, 3, 0}, {G1, 5, 0}, {G3, 3, 0}, {B1, 4, 0}, {B3, 1, 1},
      {B2, 3, 0}, {R2, 4, 0}, {B3, 2, 2}, {R3, 4, 0}, {B3, 3, 3}}},
    {5, 2, true, 8, {5, 5, 6}, 21,
     {{R0, 7, 0}, {B3, 1, 1}, {B2, 4, 4}, {G0, 7, 0}, {B2, 5, 5}, {G2, 4, 4}, {B0, 7, 0}, {B3, 5, 5},
      {B3, 4, 4}, {R1, 4, 0}, {G3, 4, 4}, {G2, 3, 0}, {G1, 4, 0}, {B3, 0, 0}, {G3, 3, 0}, {B1, 5, 0},
      {B2, 3, 0}, {R2, 4, 0}, {B3, 2, 2}, {R3, 4, 0}, {B3, 3, 3}}},
    {5, 2, false, 6, {6, 6, 6}, 23,
     {{R0, 5, 0}, {G3, 4, 4}, {B3, 0, 0}, {B3, 1, 1}, {B2, 4, 4}, {G0, 5, 0}, {G2, 5, 5}, {B2, 5, 5},
      {B3, 2, 2}, {G2, 4, 4}, {B0, 5, 0}, {G3, 5, 5}, {B3, 3, 3}, {B3, 5, 5}, {B3, 4, 4}, {R1, 5, 0},
      {G2, 3, 0}, {G1, 5, 0}, {G3, 3, 0}, {B1, 5, 0}, {B2, 3, 0}, {R2, 5, 0}, {R3, 5, 0}}},
    {5, 1, false, 10, {10, 10, 10}, 6,
     {{R0, 9, 0}, {G0, 9, 0}, {B0, 9, 0}, {R1, 9, 0}, {G1, 9, 0}, {B1, 9, 0}}},
    {5, 1, true, 11, {9, 9, 9}, 9,
     {{R0, 9, 0}, {G0, 9, 0}, {B0, 9, 0}, {R1, 8, 0}, {R0, 10, 10}, {G1, 8, 0}, {G0, 10, 10}, {B1, 8, 0},
      {B0, 10, 10}}},
    {5, 1, true, 12, {8, 8, 8}, 9,
     {{R0, 9, 0}, {G0, 9, 0}, {B0, 9, 0}, {R1, 7, 0}, {R0, 10, 11}, {G1, 7, 0}, {G0, 10, 11}, {B1, 7, 0},
      {B0, 10, 11}}},
    {5, 1, true, 16, {4, 4, 4}, 9,
     {{R0, 9, 0}, {G0, 9, 0}, {B0, 9, 0}, {R1, 3, 0}, {R0, 10, 15}, {G1, 3, 0}, {G0, 10, 15}, {B1, 3, 0},
      {B0, 10, 15}}},
};

// Every mode's header fills bits up to 82 (two regions, shape included) or
// 65 (one region); the indices take the remaining bits.
constexpr bool headersFillTheirBits()
{
    for (const Bc6hMode& mode : bc6hModes) {
        int total = mode.modeBits + (mode.regions == 2 ? 5 : 0);
        for (int r = 0; r < mode.runCount; ++r) {
            const Run& run = mode.runs[r];
            total += (run.first > run.last ? run.first - run.last : run.last - run.first) + 1;
        }
        if (total != (mode.regions == 2 ? 82 : 65)) {
            return false;
        }
        // Each endpoint component receives each of its bits exactly once.
        for (int field = 0; field < 3 * 2 * mode.regions; ++field) {
            const int channel = field % 3;
            const int precision = field == channel ? mode.basePrecision : mode.deltaPrecision[channel];
            uint32_t seen = 0;
            for (int r = 0; r < mode.runCount; ++r) {
                const Run& run = mode.runs[r];
                if (run.field != field) {
                    continue;
                }
                const int low = run.first < run.last ? run.first : run.last;
                const int high = run.first < run.last ? run.last : run.first;
                for (int bit = low; bit <= high; ++bit) {
                    if ((seen >> bit) & 1) {
                        return false;
                    }
                    seen |= uint32_t{1} << bit;
                }
            }
            if (seen != (uint32_t{1} << precision) - 1) {
                return false;
            }
        }
    }
    return true;
}
static_assert(headersFillTheirBits());

// Mode number (bits 0-1, or bits 0-4 when those are 2 or 3) to the index in
// bc6hModes; -1 marks the reserved values 19, 23, 27 and 31.
constexpr int8_t bc6hModeIndex[32] = {
    0, 1, 2,  10, 0, 1, 3,  11, 0, 1, 4,  12, 0, 1, 5,  13,
    0, 1, 6,  -1, 0, 1, 7,  -1, 0, 1, 8,  -1, 0, 1, 9,  -1,
};

[[gnu::always_inline]] inline int signExtend(int value, int bits)
{
    const int shift = 32 - bits;
    return static_cast<int>(static_cast<uint32_t>(value) << shift) >> shift;
}

// Widens an endpoint of `bits` bits to the 16-bit interpolation range.
[[gnu::always_inline]] inline int unquantize(int value, int bits, bool isSigned)
{
    if (!isSigned) {
        if (bits >= 15 || value == 0) {
            return value;
        }
        if (value == (1 << bits) - 1) {
            return 0xFFFF;
        }
        return ((value << 16) + 0x8000) >> bits;
    }
    if (bits >= 16) {
        return value;
    }
    const bool negative = value < 0;
    const int magnitude = negative ? -value : value;
    int result;
    if (magnitude == 0) {
        result = 0;
    } else if (magnitude >= (1 << (bits - 1)) - 1) {
        result = 0x7FFF;
    } else {
        result = ((magnitude << 15) + 0x4000) >> (bits - 1);
    }
    return negative ? -result : result;
}

struct Endpoints {
    int value[4][3]; // [endpoint k][channel], k as in Field
};

// Reverses the low `count` bits of value.
[[gnu::always_inline]] inline int reverseBits(int value, int count)
{
    int result = 0;
    for (int i = 0; i < count; ++i) {
        result = (result << 1) | ((value >> i) & 1);
    }
    return result;
}

// Sign extension and the inverse transform of delta-coded endpoints.
[[gnu::always_inline]] inline void resolveEndpoints(const Bc6hMode& mode, bool isSigned, Endpoints& e)
{
    const int count = 2 * mode.regions;
    const int mask = (1 << mode.basePrecision) - 1;
    for (int c = 0; c < 3; ++c) {
        if (isSigned) {
            e.value[0][c] = signExtend(e.value[0][c], mode.basePrecision);
        }
        for (int k = 1; k < count; ++k) {
            int v = e.value[k][c];
            if (isSigned || mode.transformed) {
                v = signExtend(v, mode.deltaPrecision[c]);
            }
            if (mode.transformed) {
                v = (e.value[0][c] + v) & mask;
                if (isSigned) {
                    v = signExtend(v, mode.basePrecision);
                }
            }
            e.value[k][c] = v;
        }
    }
}

// Where each header run of each mode sits in the block: the runs follow one
// another from the mode bits on, so their bit positions are fixed per mode.
struct PlacedRun {
    uint8_t field;
    uint8_t shift;    // lowest bit of the field that the run fills
    uint8_t position; // first bit of the run in the block
    uint8_t count;
    bool reversed;
};

struct PlacedMode {
    uint8_t runCount;
    uint8_t shapePosition; // two regions: the 5-bit shape; the indices follow
    uint8_t indexPosition;
    PlacedRun runs[24];
};

constexpr std::array<PlacedMode, 14> placeModes()
{
    std::array<PlacedMode, 14> placed{};
    for (int m = 0; m < 14; ++m) {
        const Bc6hMode& mode = bc6hModes[m];
        int position = mode.modeBits;
        placed[m].runCount = mode.runCount;
        for (int r = 0; r < mode.runCount; ++r) {
            const Run& run = mode.runs[r];
            const bool reversed = run.first < run.last;
            const int count = (reversed ? run.last - run.first : run.first - run.last) + 1;
            placed[m].runs[r] = {static_cast<uint8_t>(run.field), reversed ? run.first : run.last,
                                 static_cast<uint8_t>(position), static_cast<uint8_t>(count), reversed};
            position += count;
        }
        placed[m].shapePosition = static_cast<uint8_t>(position);
        placed[m].indexPosition = static_cast<uint8_t>(mode.regions == 2 ? position + 5 : position);
    }
    return placed;
}
constexpr std::array<PlacedMode, 14> placedModes = placeModes();

// The block as one 128-bit little-endian number (a GCC and Clang extension).
__extension__ using Block128 = unsigned __int128;

// `count` bits of the 128-bit block from bit `position` on.
[[gnu::always_inline]] inline uint32_t bitsAt(Block128 block, int position, int count)
{
    return static_cast<uint32_t>(block >> position) & ((uint32_t{1} << count) - 1);
}

// The 16-entry weight tables, the 3-bit one twice (one per region).
constexpr int weights16[2][16] = {
    {0, 9, 18, 27, 37, 46, 55, 64, 0, 9, 18, 27, 37, 46, 55, 64},
    {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64},
};

// The unquantized endpoints and the index field of a block as it is stored,
// for callers that interpolate with multiply-adds and spread the field with
// bit deposits: `widths` marks the bits of the field widened to full-width
// indices, `spread` the bits of eight such indices in eight bytes, `half`
// the number of bits of eight indices; shapeBits has bit t set for a texel t
// of region 1.
struct PackedBlock {
    uint64_t indices;
    uint64_t widths;
    uint64_t spread;
    int half;
    uint32_t shapeBits;
    int32_t pairs[2][3];
    int weightSet; // the row of weights16
};

// The decoded halves of one block: for each texel, its region and index,
// and for each region and channel the value of every index. Sixteen
// interpolations per region and channel in fixed-length loops, which the
// compiler turns into vector code, rather than one per texel and channel.
// Packed: only `packed` is filled, palette and entryOf are left alone.
template <int ModeIndex, bool Signed, bool Packed>
[[gnu::always_inline]] inline void decodeMode(Block128 bits, uint16_t palette[3][16], uint8_t entryOf[16],
                                              PackedBlock& packed)
{
    // A mode known at compile time: every run's position, width and field
    // are constants once the loops below are unrolled.
    constexpr const Bc6hMode& mode = bc6hModes[ModeIndex];
    constexpr const PlacedMode& placed = placedModes[ModeIndex];
    int fields[13] = {};
#pragma GCC unroll 24
    for (int r = 0; r < placed.runCount; ++r) {
        const PlacedRun& run = placed.runs[r];
        int value = static_cast<int>(bitsAt(bits, run.position, run.count));
        if (run.reversed) {
            value = reverseBits(value, run.count);
        }
        fields[run.field] |= value << run.shift;
    }
    constexpr int regions = mode.regions;
    const int shape = regions == 2 ? static_cast<int>(bitsAt(bits, placed.shapePosition, 5)) : 0;
    Endpoints e;
    for (int k = 0; k < 4; ++k) {
        for (int c = 0; c < 3; ++c) {
            e.value[k][c] = fields[k * 3 + c];
        }
    }
    resolveEndpoints(mode, Signed, e);
    const int count = 2 * regions;
    for (int k = 0; k < count; ++k) {
        for (int c = 0; c < 3; ++c) {
            e.value[k][c] = unquantize(e.value[k][c], mode.basePrecision, Signed);
        }
    }

    const int indexBits = regions == 2 ? 3 : 4;
    const int anchor = regions == 2 ? internal::bptcAnchor2[shape] : 0;
    const uint32_t shapeBits = regions == 2 ? internal::bptcPartitions2[shape] : 0;
    // The index field (46 or 63 bits) ends the block and fits in 64 bits.
    // Texel t's index starts after t full-width indices less the one bit of
    // texel 0 and, past the second anchor, its bit: every texel's position is
    // known at once, without a chain of shifts.
    const uint64_t indices = static_cast<uint64_t>(bits >> placed.indexPosition);
    if constexpr (Packed) {
        // Left to the caller, which spreads the field with bit deposits: a
        // zero bit for the missing top bit of each anchor index makes every
        // index full width.
        packed.indices = indices;
        packed.shapeBits = shapeBits;
        if constexpr (regions == 2) {
            packed.widths = ((uint64_t{1} << 48) - 1) & ~(uint64_t{1} << 2) & ~(uint64_t{1} << (3 * anchor + 2));
            packed.spread = 0x0707070707070707ull;
            packed.half = 24;
        } else {
            packed.widths = ~uint64_t{8};
            packed.spread = 0x0F0F0F0F0F0F0F0Full;
            packed.half = 32;
        }
        // The endpoints as the 16-bit pairs (a, b) of a multiply-add, region
        // 0 then region 1 (one region: region 0 twice); unsigned endpoints
        // less 32768 to fit.
        constexpr int offset = Signed ? 0 : 32768;
        for (int r = 0; r < 2; ++r) {
            const int k = regions == 2 ? 2 * r : 0;
            for (int c = 0; c < 3; ++c) {
                const uint32_t a = static_cast<uint32_t>(e.value[k][c] - offset) & 0xFFFF;
                const uint32_t b = static_cast<uint32_t>(e.value[k + 1][c] - offset) & 0xFFFF;
                packed.pairs[r][c] = static_cast<int32_t>(a | (b << 16));
            }
        }
        packed.weightSet = regions == 2 ? 0 : 1;
        return;
    }
    // Sixteen entries per channel: one region's sixteen 4-bit indices, or
    // two regions' eight 3-bit indices (region 1 from entry 8 on).
    const int* weights = weights16[regions == 2 ? 0 : 1];
    // Final scaling of each interpolated value to a half-float bit pattern:
    // 31/64 of the 16-bit range unsigned, 31/32 of the magnitude signed, as
    // sign and magnitude so that zero is always 0x0000.
    for (int c = 0; c < 3; ++c) {
        const int a0 = e.value[0][c];
        const int b0 = e.value[1][c];
        const int a1 = regions == 2 ? e.value[2][c] : a0;
        const int b1 = regions == 2 ? e.value[3][c] : b0;
        for (int i = 0; i < 16; ++i) {
            const int a = i < 8 ? a0 : a1;
            const int b = i < 8 ? b0 : b1;
            const int w = weights[i];
            const int value = (a * (64 - w) + b * w + 32) >> 6;
            if constexpr (Signed) {
                const int magnitude = value < 0 ? -value : value;
                palette[c][i] = static_cast<uint16_t>((value < 0 ? 0x8000 : 0) | ((magnitude * 31) >> 5));
            } else {
                palette[c][i] = static_cast<uint16_t>((value * 31) >> 6);
            }
        }
    }

    for (int texel = 0; texel < 16; ++texel) {
        const bool isAnchor = texel == 0 || texel == anchor;
        const int width = indexBits - (isAnchor ? 1 : 0);
        const int start = texel == 0 ? 0 : indexBits * texel - 1 - (regions == 2 && texel > anchor ? 1 : 0);
        const uint32_t index = static_cast<uint32_t>((indices >> start) & ((uint64_t{1} << width) - 1));
        entryOf[texel] = static_cast<uint8_t>(index | (((shapeBits >> texel) & 1) << 3));
    }
}

// One jump on the mode to its own decoder; the reserved modes give false.
template <bool Signed, bool Packed = false>
[[gnu::always_inline]] inline bool decodeTexels(const uint8_t* block, uint16_t palette[3][16], uint8_t entryOf[16],
                                                PackedBlock& packed)
{
    uint64_t low;
    uint64_t high;
    std::memcpy(&low, block, 8);
    std::memcpy(&high, block + 8, 8);
    if constexpr (std::endian::native == std::endian::big) {
        low = __builtin_bswap64(low);
        high = __builtin_bswap64(high);
    }
    const Block128 bits = (static_cast<Block128>(high) << 64) | low;
    const int modeValue = (block[0] & 3) < 2 ? block[0] & 3 : block[0] & 31;
    switch (bc6hModeIndex[modeValue]) {
    case 0: decodeMode<0, Signed, Packed>(bits, palette, entryOf, packed); return true;
    case 1: decodeMode<1, Signed, Packed>(bits, palette, entryOf, packed); return true;
    case 2: decodeMode<2, Signed, Packed>(bits, palette, entryOf, packed); return true;
    case 3: decodeMode<3, Signed, Packed>(bits, palette, entryOf, packed); return true;
    case 4: decodeMode<4, Signed, Packed>(bits, palette, entryOf, packed); return true;
    case 5: decodeMode<5, Signed, Packed>(bits, palette, entryOf, packed); return true;
    case 6: decodeMode<6, Signed, Packed>(bits, palette, entryOf, packed); return true;
    case 7: decodeMode<7, Signed, Packed>(bits, palette, entryOf, packed); return true;
    case 8: decodeMode<8, Signed, Packed>(bits, palette, entryOf, packed); return true;
    case 9: decodeMode<9, Signed, Packed>(bits, palette, entryOf, packed); return true;
    case 10: decodeMode<10, Signed, Packed>(bits, palette, entryOf, packed); return true;
    case 11: decodeMode<11, Signed, Packed>(bits, palette, entryOf, packed); return true;
    case 12: decodeMode<12, Signed, Packed>(bits, palette, entryOf, packed); return true;
    case 13: decodeMode<13, Signed, Packed>(bits, palette, entryOf, packed); return true;
    default: return false;
    }
}

// Writes 16 texels of Channels halves each: texel (x, y) at
// out + y * rowPitch + x * Channels * 2 bytes, the fourth half (if any) 1.0.
// Reserved modes give zero colour.
template <bool Signed, int Channels>
[[gnu::always_inline]] inline void writeHalves(const uint8_t* block, uint8_t* out, size_t rowPitch)
{
    alignas(32) uint16_t palette[3][16];
    alignas(16) uint8_t entryOf[16];
    PackedBlock unused;
    if (!decodeTexels<Signed>(block, palette, entryOf, unused)) {
        for (int c = 0; c < 3; ++c) {
            palette[c][0] = 0;
        }
        for (int texel = 0; texel < 16; ++texel) {
            entryOf[texel] = 0;
        }
    }
    for (int y = 0; y < 4; ++y, out += rowPitch) {
        uint16_t line[4 * Channels];
        for (int x = 0; x < 4; ++x) {
            const int i = entryOf[4 * y + x];
            line[Channels * x + 0] = palette[0][i];
            line[Channels * x + 1] = palette[1][i];
            line[Channels * x + 2] = palette[2][i];
            if constexpr (Channels == 4) {
                line[Channels * x + 3] = 0x3C00;
            }
        }
        std::memcpy(out, line, sizeof(line));
    }
}

#if defined(__x86_64__)
// The same for processors with AVX2, BMI2 and F16C, in registers: the
// indices spread into bytes by bit deposits, each channel's sixteen palette
// entries computed by multiply-adds and looked up for all sixteen texels by
// one byte shuffle, and the texels' halves interleaved by shuffles in place
// of 48 separate loads and stores.

// The weights of weights16 as multiply-add pairs (64 - w, w).
constexpr std::array<std::array<int16_t, 32>, 2> weightPairs = [] {
    std::array<std::array<int16_t, 32>, 2> pairs{};
    for (int set = 0; set < 2; ++set) {
        for (int i = 0; i < 16; ++i) {
            pairs[set][2 * i] = static_cast<int16_t>(64 - weights16[set][i]);
            pairs[set][2 * i + 1] = static_cast<int16_t>(weights16[set][i]);
        }
    }
    return pairs;
}();

// The Channels value of the wide form that writes three floats per texel
// (48 bytes a row) in place of three halves.
constexpr int kFloatRgb = 0;

// Each channel's sixteen palette halves computed by multiply-adds, split
// into low and high bytes, and looked up for all sixteen texels by one byte
// shuffle: lo[c] holds channel c of texels 0-7, hi[c] of texels 8-15.
template <bool Signed>
[[gnu::target("avx2,bmi2,f16c"), gnu::always_inline]] inline void gatherChannels(const PackedBlock& packed,
                                                                            __m128i entries, __m128i lo[3],
                                                                            __m128i hi[3])
{
    const __m256i both = _mm256_broadcastsi128_si256(entries);
    const int16_t* weights = weightPairs[packed.weightSet].data();
    const __m256i weights0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights));
    const __m256i weights1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 16));
    // Entries 0-7 and 8-15 of a channel packed to 16 bits come out as
    // e0-3 e8-11 | e4-7 e12-15; the byte shuffle and the permutation leave
    // the low bytes of e0-15 in lane 0 and their high bytes in lane 1.
    const __m256i split = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0, 2, 4, 6, 8, 10,
                                           12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    // The rounding, and for unsigned endpoints the 32768 * 64 taken off.
    const __m256i bias = _mm256_set1_epi32(Signed ? 32 : 32 + 32768 * 64);
    for (int c = 0; c < 3; ++c) {
        __m256i value0 = _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_madd_epi16(_mm256_set1_epi32(packed.pairs[0][c]), weights0), bias), 6);
        __m256i value1 = _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_madd_epi16(_mm256_set1_epi32(packed.pairs[1][c]), weights1), bias), 6);
        if constexpr (Signed) {
            // 31/32 of the magnitude, and the sign bit.
            const __m256i sign = _mm256_set1_epi32(0x8000);
            const __m256i m0 = _mm256_abs_epi32(value0);
            const __m256i m1 = _mm256_abs_epi32(value1);
            value0 = _mm256_or_si256(_mm256_srli_epi32(_mm256_sub_epi32(_mm256_slli_epi32(m0, 5), m0), 5),
                                     _mm256_and_si256(_mm256_srai_epi32(value0, 31), sign));
            value1 = _mm256_or_si256(_mm256_srli_epi32(_mm256_sub_epi32(_mm256_slli_epi32(m1, 5), m1), 5),
                                     _mm256_and_si256(_mm256_srai_epi32(value1, 31), sign));
        } else {
            // 31/64 of the 16-bit range.
            value0 = _mm256_srli_epi32(_mm256_sub_epi32(_mm256_slli_epi32(value0, 5), value0), 6);
            value1 = _mm256_srli_epi32(_mm256_sub_epi32(_mm256_slli_epi32(value1, 5), value1), 6);
        }
        const __m256i bytes =
            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(_mm256_packus_epi32(value0, value1), split), order);
        const __m256i looked = _mm256_shuffle_epi8(bytes, both);
        const __m128i low = _mm256_castsi256_si128(looked);
        const __m128i high = _mm256_extracti128_si256(looked, 1);
        lo[c] = _mm_unpacklo_epi8(low, high);
        hi[c] = _mm_unpackhi_epi8(low, high);
    }
}

template <bool Signed, int Channels>
[[gnu::target("avx2,bmi2,f16c"), gnu::always_inline]] inline void writeHalvesWide(const uint8_t* block, uint8_t* out,
                                                                        size_t rowPitch)
{
    alignas(32) uint16_t palette[3][16];
    alignas(16) uint8_t entryOf[16];
    __m128i lo[3];
    __m128i hi[3];
    PackedBlock packed;
    if (decodeTexels<Signed, true>(block, palette, entryOf, packed)) {
        const uint64_t widened = _pdep_u64(packed.indices, packed.widths);
        const uint64_t first = _pdep_u64(widened, packed.spread) | _pdep_u64(packed.shapeBits, 0x0808080808080808ull);
        const uint64_t second =
            _pdep_u64(widened >> packed.half, packed.spread) | _pdep_u64(packed.shapeBits >> 8, 0x0808080808080808ull);
        gatherChannels<Signed>(packed, _mm_set_epi64x(static_cast<int64_t>(second), static_cast<int64_t>(first)), lo,
                               hi);
    } else {
        for (int c = 0; c < 3; ++c) {
            lo[c] = hi[c] = _mm_setzero_si128();
        }
    }
    // Rows 0 and 1 from texels 0-7, rows 2 and 3 from texels 8-15.
    for (int half = 0; half < 2; ++half) {
        const __m128i r = half == 0 ? lo[0] : hi[0];
        const __m128i g = half == 0 ? lo[1] : hi[1];
        const __m128i b = half == 0 ? lo[2] : hi[2];
        if constexpr (Channels == 4) {
            const __m128i a = _mm_set1_epi16(0x3C00);
            const __m128i rg0 = _mm_unpacklo_epi16(r, g);
            const __m128i rg1 = _mm_unpackhi_epi16(r, g);
            const __m128i ba0 = _mm_unpacklo_epi16(b, a);
            const __m128i ba1 = _mm_unpackhi_epi16(b, a);
            uint8_t* row0 = out + size_t(2 * half) * rowPitch;
            uint8_t* row1 = row0 + rowPitch;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row0), _mm_unpacklo_epi32(rg0, ba0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row0 + 16), _mm_unpackhi_epi32(rg0, ba0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row1), _mm_unpacklo_epi32(rg1, ba1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row1 + 16), _mm_unpackhi_epi32(rg1, ba1));
        } else {
            constexpr char Z = char(0x80);
            for (int k = 0; k < 2; ++k) {
                // Red and green of the row's four texels in pairs, blue
                // from halves 4k on: 16 bytes R G B R G B R G, then B R G B.
                const __m128i rg = k == 0 ? _mm_unpacklo_epi16(r, g) : _mm_unpackhi_epi16(r, g);
                const char o = char(8 * k);
                const __m128i first =
                    _mm_or_si128(_mm_shuffle_epi8(rg, _mm_setr_epi8(0, 1, 2, 3, Z, Z, 4, 5, 6, 7, Z, Z, 8, 9, 10, 11)),
                                 _mm_shuffle_epi8(b, _mm_setr_epi8(Z, Z, Z, Z, char(o + 0), char(o + 1), Z, Z, Z, Z,
                                                                   char(o + 2), char(o + 3), Z, Z, Z, Z)));
                const __m128i second =
                    _mm_or_si128(_mm_shuffle_epi8(rg, _mm_setr_epi8(Z, Z, 12, 13, 14, 15, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z)),
                                 _mm_shuffle_epi8(b, _mm_setr_epi8(char(o + 4), char(o + 5), Z, Z, Z, Z, char(o + 6),
                                                                   char(o + 7), Z, Z, Z, Z, Z, Z, Z, Z)));
                uint8_t* row = out + size_t(2 * half + k) * rowPitch;
                if constexpr (Channels == 3) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(row), first);
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(row + 16), second);
                } else {
                    // Floats: the twelve halves widened by the processor's
                    // own conversion, exact for every value but NaN, which
                    // these decoders never give.
                    float* floats = reinterpret_cast<float*>(row);
                    _mm256_storeu_ps(floats, _mm256_cvtph_ps(first));
                    _mm_storeu_ps(floats + 8, _mm_cvtph_ps(second));
                }
            }
        }
    }
}

bool hasWideForms()
{
    // Read here as well, in case this runs before the run-time library's
    // own start-up code has read the processor model.
    static const bool has = [] {
        __builtin_cpu_init();
        // F16C straight from the processor: not every compiler's run-time
        // check knows it.
        unsigned eax = 0;
        unsigned ebx = 0;
        unsigned ecx = 0;
        unsigned edx = 0;
        const bool f16c = __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_F16C) != 0;
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") && f16c;
    }();
    return has;
}

template <bool Signed, int Channels>
[[gnu::target("avx2,bmi2,f16c")]] void writeWide(const uint8_t* block, uint8_t* out, size_t rowPitch)
{
    writeHalvesWide<Signed, Channels>(block, out, rowPitch);
}
#endif

// Each form compiled for any processor and, on x86-64, for AVX2 and BMI2 ones, the
// latter picked at run time.
template <bool Signed, int Channels>
void writeBaseline(const uint8_t* block, uint8_t* out, size_t rowPitch)
{
    writeHalves<Signed, Channels>(block, out, rowPitch);
}

template <bool Signed, int Channels>
void write(const uint8_t* block, uint8_t* out, size_t rowPitch)
{
#if defined(__x86_64__)
    if (hasWideForms()) {
        writeWide<Signed, Channels>(block, out, rowPitch);
        return;
    }
#endif
    writeBaseline<Signed, Channels>(block, out, rowPitch);
}

} // namespace

void decompressBc6hBlock(const uint8_t* block, bool isSigned, float* out)
{
#if defined(__x86_64__)
    if (hasWideForms()) {
        uint8_t* bytes = reinterpret_cast<uint8_t*>(out);
        if (isSigned) {
            writeWide<true, kFloatRgb>(block, bytes, 48);
        } else {
            writeWide<false, kFloatRgb>(block, bytes, 48);
        }
        return;
    }
#endif
    uint16_t rgb[48];
    uint8_t* bytes = reinterpret_cast<uint8_t*>(rgb);
    if (isSigned) {
        writeBaseline<true, 3>(block, bytes, 24);
    } else {
        writeBaseline<false, 3>(block, bytes, 24);
    }
    // rgb and out hold the same 48 values in the same order: one flat loop
    // that the compiler vectorises.
    for (int i = 0; i < 48; ++i) {
        out[i] = halfToFloat(rgb[i]);
    }
}

void decompressBc6hBlockHalf(const uint8_t* block, bool isSigned, uint16_t* out)
{
    uint8_t* bytes = reinterpret_cast<uint8_t*>(out);
    if (isSigned) {
        write<true, 4>(block, bytes, 32);
    } else {
        write<false, 4>(block, bytes, 32);
    }
}

void decompressBc6hBlockRgbHalf(const uint8_t* block, bool isSigned, uint8_t* out, size_t rowPitchBytes)
{
    if (isSigned) {
        write<true, 3>(block, out, rowPitchBytes);
    } else {
        write<false, 3>(block, out, rowPitchBytes);
    }
}

void decompressBc6hBlockRgbHalfBaseline(const uint8_t* block, bool isSigned, uint8_t* out, size_t rowPitchBytes)
{
    if (isSigned) {
        writeBaseline<true, 3>(block, out, rowPitchBytes);
    } else {
        writeBaseline<false, 3>(block, out, rowPitchBytes);
    }
}

} // namespace pixtype
