// The block layout, tables and formulas here follow the ASTC chapter of the
// Khronos Data Format Specification (block mode, integer sequence encoding,
// colour endpoint modes, partition selection, weight infill).
#include "pixtype/AstcDecoder.h"

#include "pixtype/internal/ByteClamp.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pixtype {
namespace {

// 12×12, the largest footprint.
constexpr int kMaxTexels = 144;
// Upper limit on grid weights across both planes; blocks that need more are rejected before any
// weight is read.
constexpr int kMaxWeights = 64;

// The fourteen 2D footprints, width first. The working storage is sized for
// the largest (12x12 = 144 texels), and the weight infill divides by the
// footprint's width and height less one, so no other footprint may reach it.
constexpr std::array<std::array<int32_t, 2>, 14> kFootprints{{{4, 4}, {5, 4}, {5, 5}, {6, 5}, {6, 6}, {8, 5},
                                                             {8, 6}, {8, 8}, {10, 5}, {10, 6}, {10, 8},
                                                             {10, 10}, {12, 10}, {12, 12}}};

// Only exact (width, height) pairs pass, so 4×5 fails even though 5×4 passes.
bool isFootprint(int32_t width, int32_t height) {
    return std::ranges::find(kFootprints, std::array<int32_t, 2>{width, height}) != kFootprints.end();
}

// The block as a 128-bit little-endian integer.
struct Bits128 {
    uint64_t lo = 0;
    uint64_t hi = 0;

    // `count` bits (at most 32) starting at bit `pos`; bits at 128 and up read as zero.
    uint32_t get(int pos, int count) const {
        // A zero count would shift by 64 in the mask below, so it returns early.
        if (count <= 0 || pos >= 128) {
            return 0;
        }
        uint64_t v;
        if (pos >= 64) {
            v = hi >> (pos - 64);
        } else if (pos == 0) {
            v = lo;
        } else {
            // Joins the top bits of lo with the bottom bits of hi; for pos 60 the first 4 bits
            // come from lo and the rest from hi.
            v = (lo >> pos) | (hi << (64 - pos));
        }
        // count is at most 32, so this shift stays below 64.
        return uint32_t(v & ((uint64_t(1) << count) - 1));
    }

    // A copy with every bit from `end` upwards cleared.
    Bits128 below(int end) const {
        Bits128 r = *this;
        // Each branch avoids a shift by 64, and from 128 upwards the copy is left unchanged.
        if (end <= 0) {
            r.lo = r.hi = 0;
        } else if (end < 64) {
            r.lo &= (uint64_t(1) << end) - 1;
            r.hi = 0;
        } else if (end == 64) {
            r.hi = 0;
        } else if (end < 128) {
            r.hi &= (uint64_t(1) << (end - 64)) - 1;
        }
        return r;
    }

    // Mirrors all 128 bits, so bit i moves to 127 - i. decodeWeights uses this to read weights
    // laid out from bit 127 downward as if they began at bit 0.
    Bits128 reversed() const {
        Bits128 r;
        r.lo = reverse64(hi);
        r.hi = reverse64(lo);
        return r;
    }

    static uint64_t reverse64(uint64_t v) {
        // Swaps neighbouring bits, then pairs, then nibbles; the byte swap completes the reversal
        // of all 64 bits.
        v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
        v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
        v = ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
        return __builtin_bswap64(v);
    }
};

// How a range of values is packed: plain bits, or trits or quints plus bits.
struct IseRange {
    // levels is 3 for trits, 5 for quints or 1 otherwise, times 2 to the power of bits; for
    // example 12 levels is one trit plus 2 bits.
    int levels;
    uint8_t trits;
    uint8_t quints;
    uint8_t bits;
};

// Every range of the integer sequence encoding, ascending by level count.
constexpr std::array<IseRange, 21> kRanges = {{
    {2, 0, 0, 1},   {3, 1, 0, 0},   {4, 0, 0, 2},   {5, 0, 1, 0},    {6, 1, 0, 1},    {8, 0, 0, 3},
    {10, 0, 1, 1},  {12, 1, 0, 2},  {16, 0, 0, 4},  {20, 0, 1, 2},   {24, 1, 0, 3},   {32, 0, 0, 5},
    {40, 0, 1, 3},  {48, 1, 0, 4},  {64, 0, 0, 6},  {80, 0, 1, 4},   {96, 1, 0, 5},   {128, 0, 0, 7},
    {160, 0, 1, 5}, {192, 1, 0, 6}, {256, 0, 0, 8},
}};

// Bits needed to encode `count` values of a range.
int iseBitCount(const IseRange& range, int count) {
    // A trit group of five values costs 8 packed bits and a quint group of three costs 7, with a
    // partial last group rounded up. For example 7 values of the 12-level range need 14 + (56 + 4)
    // / 5 = 26 bits.
    int bits = range.bits * count;
    if (range.trits) {
        bits += (8 * count + 4) / 5;
    } else if (range.quints) {
        bits += (7 * count + 2) / 3;
    }
    return bits;
}

struct TritQuintTables {
    // One entry per packed value: 8 bits hold 5 trits (3^5 = 243 ≤ 256) and 7 bits hold 3 quints
    // (5^3 = 125 ≤ 128).
    uint8_t trits[256][5];
    uint8_t quints[128][3];
};

constexpr uint32_t bit(uint32_t v, int i) { return (v >> i) & 1; }
// The inclusive field from hiBit down to loBit.
constexpr uint32_t bits(uint32_t v, int hiBit, int loBit) {
    return (v >> loBit) & ((1u << (hiBit - loBit + 1)) - 1);
}

// The decoding of packed trit and quint blocks, written as the format defines it.
constexpr TritQuintTables makeTritQuintTables() {
    // Evaluated at compile time through kTables.
    TritQuintTables t{};
    for (uint32_t T = 0; T < 256; ++T) {
        uint32_t C = 0;
        uint32_t t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0;
        // When bits 4..2 are all set, the top two trits are both 2 and C is rebuilt from the
        // remaining bits.
        if (bits(T, 4, 2) == 7) {
            C = (bits(T, 7, 5) << 2) | bits(T, 1, 0);
            t4 = 2;
            t3 = 2;
        } else {
            C = bits(T, 4, 0);
            if (bits(T, 6, 5) == 3) {
                t4 = 2;
                t3 = bit(T, 7);
            } else {
                t4 = bit(T, 7);
                t3 = bits(T, 6, 5);
            }
        }
        // C then decides the low three trits in the same way.
        if (bits(C, 1, 0) == 3) {
            t2 = 2;
            t1 = bit(C, 4);
            t0 = (bit(C, 3) << 1) | (bit(C, 2) & ~bit(C, 3) & 1);
        } else if (bits(C, 3, 2) == 3) {
            t2 = 2;
            t1 = 2;
            t0 = bits(C, 1, 0);
        } else {
            t2 = bit(C, 4);
            t1 = bits(C, 3, 2);
            t0 = (bit(C, 1) << 1) | (bit(C, 0) & ~bit(C, 1) & 1);
        }
        t.trits[T][0] = uint8_t(t0);
        t.trits[T][1] = uint8_t(t1);
        t.trits[T][2] = uint8_t(t2);
        t.trits[T][3] = uint8_t(t3);
        t.trits[T][4] = uint8_t(t4);
    }
    for (uint32_t Q = 0; Q < 128; ++Q) {
        uint32_t q0 = 0, q1 = 0, q2 = 0;
        // This pattern gives q1 = q0 = 4, with q2 built from the remaining bits.
        if (bits(Q, 2, 1) == 3 && bits(Q, 6, 5) == 0) {
            q2 = (bit(Q, 0) << 2) | ((bit(Q, 4) & ~bit(Q, 0) & 1) << 1) | (bit(Q, 3) & ~bit(Q, 0) & 1);
            q1 = 4;
            q0 = 4;
        } else {
            uint32_t C = 0;
            if (bits(Q, 2, 1) == 3) {
                q2 = 4;
                C = (bits(Q, 4, 3) << 3) | ((~bits(Q, 6, 5) & 3) << 1) | bit(Q, 0);
            } else {
                q2 = bits(Q, 6, 5);
                C = bits(Q, 4, 0);
            }
            if (bits(C, 2, 0) == 5) {
                q1 = 4;
                q0 = bits(C, 4, 3);
            } else {
                q1 = bits(C, 4, 3);
                q0 = bits(C, 2, 0);
            }
        }
        t.quints[Q][0] = uint8_t(q0);
        t.quints[Q][1] = uint8_t(q1);
        t.quints[Q][2] = uint8_t(q2);
    }
    return t;
}

constexpr TritQuintTables kTables = makeTritQuintTables();

// One value of a sequence: its trit or quint digit (0 when plain) and its low bits.
struct IseValue {
    uint32_t digit;
    uint32_t low;
};

// Reads `count` values of `range` from `start`; bits past start + bitCount read as zero,
// as the encoding asks for a final block that holds fewer values.
int decodeIse(const Bits128& block, int start, int bitCount, const IseRange& range, int count,
              IseValue* values) {
    // Clearing everything above the field means a partial final group reads zeros instead of the
    // bits of the next field.
    const Bits128 bits = block.below(start + bitCount);
    auto read = [&bits](int& pos, int n) {
        const uint32_t v = bits.get(pos, n);
        pos += n;
        return v;
    };
    int pos = start;
    const int b = range.bits;
    if (range.trits) {
        // Each value's low bits come first, then its share of the packed byte: 2, 2, 1, 2 and 1
        // bits, 8 in total.
        static constexpr int kTBits[5] = {2, 2, 1, 2, 1};
        for (int i = 0; i < count; i += 5) {
            uint32_t low[5] = {};
            uint32_t T = 0;
            int shift = 0;
            for (int j = 0; j < 5; ++j) {
                low[j] = read(pos, b);
                T |= read(pos, kTBits[j]) << shift;
                shift += kTBits[j];
            }
            // A final group is read whole but only the first count values are kept, so values
            // needs room for count entries only.
            for (int j = 0; j < 5 && i + j < count; ++j) {
                values[i + j] = {kTables.trits[T][j], low[j]};
            }
        }
    } else if (range.quints) {
        // 3, 2 and 2 packed bits per group, 7 in total.
        static constexpr int kQBits[3] = {3, 2, 2};
        for (int i = 0; i < count; i += 3) {
            uint32_t low[3] = {};
            uint32_t Q = 0;
            int shift = 0;
            for (int j = 0; j < 3; ++j) {
                low[j] = read(pos, b);
                Q |= read(pos, kQBits[j]) << shift;
                shift += kQBits[j];
            }
            for (int j = 0; j < 3 && i + j < count; ++j) {
                values[i + j] = {kTables.quints[Q][j], low[j]};
            }
        }
    } else {
        for (int i = 0; i < count; ++i) {
            values[i] = {0, read(pos, b)};
        }
    }
    // Whole groups are read, so after a partial group the position passes start + bitCount; both
    // callers ignore the return value.
    return pos;
}

// Replicates the `count` low bits of v to fill `width` bits.
constexpr uint32_t replicate(uint32_t v, int count, int width) {
    // For v = 5 (101), count 3 and width 8, three copies give 101101101, 9 bits, which shifted
    // right by 1 is 10110110, or 182. count is at least 1 for every plain range, which the loop
    // needs in order to end.
    uint32_t out = 0;
    int filled = 0;
    while (filled < width) {
        out = (out << count) | v;
        filled += count;
    }
    return out >> (filled - width);
}

// Colour endpoint unquantisation to 0..255.
constexpr uint32_t unquantizeColor(const IseRange& range, IseValue v) {
    const int b = range.bits;
    if (!range.trits && !range.quints) {
        // Plain ranges just replicate their bits up to 8.
        return replicate(v.low, b, 8);
    }
    // The lowest bit sets an all-ones mask that both inverts t and supplies the top bit of the
    // result.
    const uint32_t a = (v.low & 1) ? 0x1FF : 0;
    const uint32_t m = v.low;
    uint32_t B = 0;
    uint32_t C = 0;
    // The B patterns of the format's table: the low bits b..f of the value spread over 9 bits.
    const uint32_t bb = bit(m, 1), c = bit(m, 2), d = bit(m, 3), e = bit(m, 4), f = bit(m, 5);
    if (range.trits) {
        switch (b) {
        case 1: C = 204; break;
        case 2: C = 93; B = (bb << 8) | (bb << 4) | (bb << 2) | (bb << 1); break;
        case 3: C = 44; B = (c << 8) | (bb << 7) | (c << 3) | (bb << 2) | (c << 1) | bb; break;
        case 4: C = 22; B = (d << 8) | (c << 7) | (bb << 6) | (d << 2) | (c << 1) | bb; break;
        case 5: C = 11; B = (e << 8) | (d << 7) | (c << 6) | (bb << 5) | (e << 1) | d; break;
        case 6: C = 5; B = (f << 8) | (e << 7) | (d << 6) | (c << 5) | (bb << 4) | f; break;
        // Colour ranges (6 levels and up) have 1 to 6 trit bits and 1 to 5 quint bits, so
        // makeUnquantizeTables never reaches a default case.
        default: break;
        }
    } else {
        switch (b) {
        case 1: C = 113; break;
        case 2: C = 54; B = (bb << 8) | (bb << 3) | (bb << 2); break;
        case 3: C = 26; B = (c << 8) | (bb << 7) | (c << 2) | (bb << 1) | c; break;
        case 4: C = 13; B = (d << 8) | (c << 7) | (bb << 6) | (d << 1) | c; break;
        case 5: C = 6; B = (e << 8) | (d << 7) | (c << 6) | (bb << 5) | e; break;
        default: break;
        }
    }
    uint32_t t = v.digit * C + B;
    t ^= a;
    // t has at most 9 bits, so t >> 2 fits in 7 bits and the result in 0..255.
    return (a & 0x80) | (t >> 2);
}

// Weight unquantisation to 0..64.
constexpr uint32_t unquantizeWeight(const IseRange& range, IseValue v) {
    const int b = range.bits;
    uint32_t w = 0;
    if (!range.trits && !range.quints) {
        // Plain weight ranges replicate to 6 bits, 0..63.
        w = replicate(v.low, b, 6);
    } else if (b == 0) {
        // With no extra bits, the 3- and 5-level ranges map their digit directly.
        constexpr uint32_t kTrit[3] = {0, 32, 63};
        constexpr uint32_t kQuint[5] = {0, 16, 32, 47, 63};
        w = range.trits ? kTrit[v.digit] : kQuint[v.digit];
    } else {
        const uint32_t a = (v.low & 1) ? 0x7F : 0;
        const uint32_t bb = bit(v.low, 1), c = bit(v.low, 2);
        uint32_t B = 0;
        uint32_t C = 0;
        if (range.trits) {
            if (b == 1) {
                C = 50;
            } else if (b == 2) {
                C = 23;
                B = (bb << 6) | (bb << 2) | bb;
            } else {
                C = 11;
                B = (c << 6) | (bb << 5) | (c << 1) | bb;
            }
        } else {
            if (b == 1) {
                C = 28;
            } else {
                C = 13;
                B = (bb << 6) | (bb << 1);
            }
        }
        uint32_t t = v.digit * C + B;
        t ^= a;
        w = (a & 0x20) | (t >> 2);
    }
    // Raising values above 32 by one stretches 0..63 to 0..64, so 63 becomes 64, the full weight
    // in the blend of decompressAstcBlock.
    return w > 32 ? w + 1 : w;
}

// Unquantised values of every range, indexed by (digit << bits) | low bits:
// colours for the ranges of 6 levels and up, weights for those of 32 and down.
struct UnquantizeTables {
    // Keys fit their rows: a colour key is at most 255 (2 << 6 | 63 = 191 for trits), and a weight
    // key is at most 31.
    uint8_t colour[kRanges.size()][256];
    uint8_t weight[kRanges.size()][64];
};

constexpr UnquantizeTables makeUnquantizeTables() {
    UnquantizeTables t{};
    for (size_t r = 0; r < kRanges.size(); ++r) {
        const IseRange& range = kRanges[r];
        const uint32_t digits = range.trits ? 3 : (range.quints ? 5 : 1);
        for (uint32_t digit = 0; digit < digits; ++digit) {
            for (uint32_t low = 0; low < (1u << range.bits); ++low) {
                const uint32_t key = (digit << range.bits) | low;
                // Only these entries are ever looked up, because decodeColours picks colour ranges
                // of 6 levels and up and weightRangeFor gives at most 32; all other entries stay
                // zero.
                if (range.levels >= 6) {
                    t.colour[r][key] = uint8_t(unquantizeColor(range, {digit, low}));
                }
                if (range.levels <= 32) {
                    t.weight[r][key] = uint8_t(unquantizeWeight(range, {digit, low}));
                }
            }
        }
    }
    return t;
}

constexpr UnquantizeTables kUnquantize = makeUnquantizeTables();

// Uses pointer difference, so the range must be an element of kRanges, as every caller's is.
size_t rangeIndex(const IseRange& range) { return size_t(&range - kRanges.data()); }
uint32_t tableKey(const IseRange& range, IseValue v) { return (v.digit << range.bits) | v.low; }

// An illegal mode has error set, voidExtent false and weightRange null.
struct BlockMode {
    bool voidExtent = false;
    bool error = false;
    int gridWidth = 0;
    int gridHeight = 0;
    bool dualPlane = false;
    const IseRange* weightRange = nullptr;
};

// The weight ranges selected by the range bits R (2..7) and the precision bit H.
const IseRange* weightRangeFor(uint32_t r, uint32_t h) {
    // Rows are the precision bit and columns the range bits. r of 0 or 1 gives 0 levels, which no
    // range has, so the lookup fails. For example r = 4 with h = 1 selects 16 levels, plain 4
    // bits.
    static constexpr int kLevels[2][8] = {{0, 0, 2, 3, 4, 5, 6, 8}, {0, 0, 10, 12, 16, 20, 24, 32}};
    const int levels = kLevels[h][r];
    for (const IseRange& range : kRanges) {
        if (range.levels == levels) {
            return &range;
        }
    }
    return nullptr;
}

BlockMode decodeBlockMode(uint32_t mode) {
    BlockMode m;
    // Nine low bits in this pattern mark a void-extent block, and the rest of the mode is not
    // decoded.
    if ((mode & 0x1FF) == 0x1FC) {
        m.voidExtent = true;
        return m;
    }
    uint32_t r = 0;
    uint32_t h = bit(mode, 9);
    bool dual = bit(mode, 10) != 0;
    const uint32_t a = bits(mode, 6, 5);
    // Nonzero low two bits select the first family of layouts, where they also form the upper bits
    // of r.
    if ((mode & 3) != 0) {
        r = bit(mode, 4) | ((mode & 3) << 1);
        uint32_t b = bits(mode, 8, 7);
        switch (bits(mode, 3, 2)) {
        // For example bits 8..7 = 1 and bits 6..5 = 2 give a 5×4 grid.
        case 0: m.gridWidth = int(b + 4); m.gridHeight = int(a + 2); break;
        case 1: m.gridWidth = int(b + 8); m.gridHeight = int(a + 2); break;
        case 2: m.gridWidth = int(a + 2); m.gridHeight = int(b + 8); break;
        default:
            // Only bit 7 counts towards b here, since bit 8 picks between the two layouts.
            b &= 1;
            if (bit(mode, 8)) {
                m.gridWidth = int(b + 2);
                m.gridHeight = int(a + 2);
            } else {
                m.gridWidth = int(a + 2);
                m.gridHeight = int(b + 6);
            }
            break;
        }
    } else {
        r = bit(mode, 4) | (bits(mode, 3, 2) << 1);
        // With bits 3..0 all zero the mode is reserved.
        if (bits(mode, 3, 2) == 0) {
            m.error = true;
            return m;
        }
        switch (bits(mode, 8, 7)) {
        case 0: m.gridWidth = 12; m.gridHeight = int(a + 2); break;
        case 1: m.gridWidth = int(a + 2); m.gridHeight = 12; break;
        // This layout spends bits 10..9 on the grid height, so dual plane and high precision are
        // both forced off.
        case 2:
            m.gridWidth = int(a + 6);
            m.gridHeight = int(bits(mode, 10, 9) + 6);
            dual = false;
            h = 0;
            break;
        default:
            if (a == 0) {
                m.gridWidth = 6;
                m.gridHeight = 10;
            } else if (a == 1) {
                m.gridWidth = 10;
                m.gridHeight = 6;
            } else {
                m.error = true;
                return m;
            }
            break;
        }
    }
    m.dualPlane = dual;
    m.weightRange = weightRangeFor(r, h);
    // A failed range lookup leaves weightRange null and marks the mode illegal.
    m.error = m.weightRange == nullptr;
    return m;
}

struct Rgba {
    // Signed and wide so that offsets and sums can leave 0..255 before decodeEndpoints clamps
    // them.
    int32_t c[4];
};

// Opaque magenta, written for every texel that cannot be decoded.
constexpr uint8_t kMagenta[4] = {255, 0, 255, 255};

void fillError(uint8_t* out, int texels) {
    for (int i = 0; i < texels; ++i) {
        std::memcpy(out + 4 * i, kMagenta, 4);
    }
}

// Moves a's top bit into b's top bit and leaves a as a signed 6-bit offset. For a = 0xC1 and b =
// 0x10, b becomes 0x88 and a becomes 0x20 - 0x40 = -32.
void bitTransferSigned(int32_t& a, int32_t& b) {
    b >>= 1;
    b |= a & 0x80;
    a >>= 1;
    a &= 0x3F;
    if (a & 0x20) {
        a -= 0x40;
    }
}

// Pulls red and green halfway towards blue.
Rgba blueContract(int32_t r, int32_t g, int32_t b, int32_t a) { return {{(r + b) >> 1, (g + b) >> 1, b, a}}; }

using internal::clamp255;

// Turns one partition's unquantised values into its endpoint pair (LDR modes only).
void decodeEndpoints(uint32_t mode, const int32_t* vin, Rgba& e0, Rgba& e1) {
    int32_t v[8];
    // Works on a copy so bitTransferSigned can alter values without touching the caller's array;
    // vin must hold eight entries.
    std::copy(vin, vin + 8, v);
    switch (mode) {
    case 0:
        e0 = {{v[0], v[0], v[0], 255}};
        e1 = {{v[1], v[1], v[1], 255}};
        break;
    case 1: {
        const int32_t l0 = (v[0] >> 2) | (v[1] & 0xC0);
        // The second luminance is an offset from the first, capped at 255.
        const int32_t l1 = std::min(l0 + (v[1] & 0x3F), 255);
        e0 = {{l0, l0, l0, 255}};
        e1 = {{l1, l1, l1, 255}};
        break;
    }
    case 4:
        e0 = {{v[0], v[0], v[0], v[2]}};
        e1 = {{v[1], v[1], v[1], v[3]}};
        break;
    case 5:
        bitTransferSigned(v[1], v[0]);
        bitTransferSigned(v[3], v[2]);
        e0 = {{v[0], v[0], v[0], v[2]}};
        e1 = {{v[0] + v[1], v[0] + v[1], v[0] + v[1], v[2] + v[3]}};
        break;
    case 6:
        e0 = {{(v[0] * v[3]) >> 8, (v[1] * v[3]) >> 8, (v[2] * v[3]) >> 8, 255}};
        e1 = {{v[0], v[1], v[2], 255}};
        break;
    case 8:
    case 12: {
        const int32_t a0 = mode == 12 ? v[6] : 255;
        const int32_t a1 = mode == 12 ? v[7] : 255;
        // If the second endpoint's sum is lower, the endpoints swap and both get blue contraction.
        if (v[1] + v[3] + v[5] >= v[0] + v[2] + v[4]) {
            e0 = {{v[0], v[2], v[4], a0}};
            e1 = {{v[1], v[3], v[5], a1}};
        } else {
            e0 = blueContract(v[1], v[3], v[5], a1);
            e1 = blueContract(v[0], v[2], v[4], a0);
        }
        break;
    }
    case 9:
    case 13: {
        bitTransferSigned(v[1], v[0]);
        bitTransferSigned(v[3], v[2]);
        bitTransferSigned(v[5], v[4]);
        int32_t a0 = 255;
        int32_t a1 = 255;
        if (mode == 13) {
            bitTransferSigned(v[7], v[6]);
            a0 = v[6];
            a1 = v[6] + v[7];
        }
        // A negative sum of the colour offsets selects the swapped, blue-contracted pair.
        if (v[1] + v[3] + v[5] >= 0) {
            e0 = {{v[0], v[2], v[4], a0}};
            e1 = {{v[0] + v[1], v[2] + v[3], v[4] + v[5], a1}};
        } else {
            e0 = blueContract(v[0] + v[1], v[2] + v[3], v[4] + v[5], a1);
            e1 = blueContract(v[0], v[2], v[4], a0);
        }
        break;
    }
    case 10:
        e0 = {{(v[0] * v[3]) >> 8, (v[1] * v[3]) >> 8, (v[2] * v[3]) >> 8, v[4]}};
        e1 = {{v[0], v[1], v[2], v[5]}};
        break;
    // Only HDR modes could land here, and decodeColours never passes those, since every other mode
    // from 0 to 15 has a case above.
    default:
        break;
    }
    // Every channel goes through clamp255 before decompressAstcBlock widens it to 16 bits.
    for (int i = 0; i < 4; ++i) {
        e0.c[i] = clamp255(e0.c[i]);
        e1.c[i] = clamp255(e1.c[i]);
    }
}

bool isHdrMode(uint32_t mode) {
    // These modes are recognised but not decoded, and their texels become magenta.
    return mode == 2 || mode == 3 || mode == 7 || mode == 11 || mode == 14 || mode == 15;
}

uint32_t hash52(uint32_t p) {
    // Integer mixing of the seed; every step wraps modulo 2^32.
    p ^= p >> 15;
    p -= p << 17;
    p += p << 7;
    p += p << 4;
    p ^= p >> 5;
    p += p << 16;
    p ^= p >> 7;
    p ^= p >> 3;
    p ^= p << 6;
    p ^= p >> 17;
    return p;
}

// The format's partition selection function at depth 0. The hash and the
// seed-derived multipliers depend only on the block, so they are set up once.
class PartitionSelector {
public:
    PartitionSelector(int seed, int partitionCount, bool smallBlock)
        : count_(partitionCount), shift_(smallBlock ? 1 : 0) {
        // The partition count moves the seed into a separate region, so the same 10-bit seed gives
        // different layouts for 2, 3 and 4 partitions.
        seed += (partitionCount - 1) * 1024;
        rnum_ = hash52(uint32_t(seed));
        uint8_t s[8];
        for (int i = 0; i < 8; ++i) {
            // Eight 4-bit nibbles of the hash, each squared to 0..225.
            s[i] = uint8_t((rnum_ >> (4 * i)) & 0xF);
            s[i] = uint8_t(s[i] * s[i]);
        }
        int sh1 = 0;
        int sh2 = 0;
        // The two lowest seed bits and the partition count choose how far the even and odd
        // multipliers are shifted.
        if (seed & 1) {
            sh1 = (seed & 2) ? 4 : 5;
            sh2 = partitionCount == 3 ? 6 : 5;
        } else {
            sh1 = partitionCount == 3 ? 6 : 5;
            sh2 = (seed & 2) ? 4 : 5;
        }
        for (int i = 0; i < 8; ++i) {
            mul_[i] = s[i] >> ((i & 1) ? sh2 : sh1);
        }
        // Depth is always 0 here, so the z multipliers drop out of the sums.
    }

    int select(int x, int y) const {
        // Small footprints double their coordinates to spread the pattern over them.
        x <<= shift_;
        y <<= shift_;
        // Each sum mixes in different bits of the hash and is kept to 6 bits.
        const int a = int((uint32_t(mul_[0] * x + mul_[1] * y) + (rnum_ >> 14)) & 0x3F);
        const int b = int((uint32_t(mul_[2] * x + mul_[3] * y) + (rnum_ >> 10)) & 0x3F);
        int c = int((uint32_t(mul_[4] * x + mul_[5] * y) + (rnum_ >> 6)) & 0x3F);
        int d = int((uint32_t(mul_[6] * x + mul_[7] * y) + (rnum_ >> 2)) & 0x3F);
        // Zeroing the sums of absent partitions means a 2-partition block returns only 0 or 1 and
        // a 3-partition block at most 2. Ties go to the lower index.
        if (count_ < 4) d = 0;
        if (count_ < 3) c = 0;
        if (a >= b && a >= c && a >= d) return 0;
        if (b >= c && b >= d) return 1;
        if (c >= d) return 2;
        return 3;
    }

private:
    int count_;
    int shift_;
    uint32_t rnum_ = 0;
    int mul_[8] = {};
};

// Void-extent block: a constant colour, or an error for HDR or inverted extents.
bool decodeVoidExtent(const Bits128& block, uint8_t* out, int texels) {
    // Bit 9 set marks HDR void-extent content, which is reported as an error.
    if (block.get(9, 1)) {
        fillError(out, texels);
        return false;
    }
    // Four 13-bit extent coordinates.
    const uint32_t minS = block.get(12, 13), maxS = block.get(25, 13);
    const uint32_t minT = block.get(38, 13), maxT = block.get(51, 13);
    // All-ones coordinates are accepted even though min equals max.
    const bool allOnes = minS == 0x1FFF && maxS == 0x1FFF && minT == 0x1FFF && maxT == 0x1FFF;
    if (!allOnes && (minS >= maxS || minT >= maxT)) {
        fillError(out, texels);
        return false;
    }
    uint8_t colour[4];
    for (int i = 0; i < 4; ++i) {
        // Each 16-bit channel at bits 64, 80, 96 and 112 keeps its top byte; isSRGB plays no part
        // here.
        colour[i] = uint8_t(block.get(64 + 16 * i, 16) >> 8);
    }
    for (int i = 0; i < texels; ++i) {
        std::memcpy(out + 4 * i, colour, 4);
    }
    return true;
}

// The format's fixed-point bilinear infill of grid weights to one plane of texel weights.
void infillWeights(const uint32_t* grid, int gridWidth, int gridHeight, int blockWidth, int blockHeight,
                   uint8_t* texelWeights) {
    // A grid as large as the footprint lands every texel on a grid point with
    // zero fractions, so the infill is the identity.
    if (gridWidth == blockWidth && gridHeight == blockHeight) {
        for (int i = 0; i < blockWidth * blockHeight; ++i) {
            texelWeights[i] = uint8_t(grid[i]);
        }
        return;
    }
    // The step per texel in 1/1024 of the footprint, rounded; for an 8-wide block it is (1024 + 4)
    // / 7 = 146. Every footprint is at least 4 wide and tall, so the divisor is never 0.
    const int ds = (1024 + blockWidth / 2) / (blockWidth - 1);
    const int dt = (1024 + blockHeight / 2) / (blockHeight - 1);
    for (int t = 0; t < blockHeight; ++t) {
        for (int s = 0; s < blockWidth; ++s) {
            // A grid coordinate with 4 fractional bits. For s = 7 on an 8-wide block with a 5-wide
            // grid, (146 × 7 × 4 + 32) >> 6 = 64, so js = 4 and fs = 0, the last grid column.
            const int gs = (ds * s * (gridWidth - 1) + 32) >> 6;
            const int gt = (dt * t * (gridHeight - 1) + 32) >> 6;
            const int js = gs >> 4, fs = gs & 0xF;
            const int jt = gt >> 4, ft = gt & 0xF;
            const int v0 = js + jt * gridWidth;
            // Bilinear weights in sixteenths that always sum to 16.
            const uint32_t w11 = uint32_t((fs * ft + 8) >> 4);
            const uint32_t w10 = uint32_t(ft) - w11;
            const uint32_t w01 = uint32_t(fs) - w11;
            const uint32_t w00 = 16 - uint32_t(fs) - uint32_t(ft) + w11;
            // Indices past the grid only ever meet a zero factor; wrap them to stay in the table.
            const uint32_t p00 = grid[v0 & 63], p01 = grid[(v0 + 1) & 63];
            const uint32_t p10 = grid[(v0 + gridWidth) & 63], p11 = grid[(v0 + gridWidth + 1) & 63];
            // Rounds the weighted sum back to the grid's 0..64 scale.
            texelWeights[t * blockWidth + s] = uint8_t((p00 * w00 + p01 * w01 + p10 * w10 + p11 * w11 + 8) >> 4);
        }
    }
}

struct NormalBlock {
    int partitions = 1;
    uint32_t modes[4] = {};
    Rgba e0[4] = {};
    Rgba e1[4] = {};
    bool hdr[4] = {};
    // -1 means a single plane; decompressAstcBlock then uses plane 0 for every channel.
    int plane2Component = -1;
};

// Reads the endpoint modes and values; false when the block is illegal.
bool decodeColours(const Bits128& block, const BlockMode& mode, int weightBits, NormalBlock& nb) {
    // Two bits give 1 to 4 partitions.
    nb.partitions = int(block.get(11, 2)) + 1;
    // Colour data ends below the weights, and the end is lowered again by any extra mode bits and
    // the plane selector placed just under them.
    int belowWeights = 128 - weightBits;
    // With one partition, the 4-bit mode at bits 13..16 comes before the colour data. With
    // several, a 10-bit seed at 13..22 and 6 mode bits at 23..28 come first.
    int colourStart = 17;
    if (nb.partitions == 1) {
        nb.modes[0] = block.get(13, 4);
    } else {
        colourStart = 29;
        const uint32_t cem = block.get(23, 6);
        // With the low bits zero, every partition shares the 4-bit mode in the upper bits.
        if ((cem & 3) == 0) {
            for (int i = 0; i < nb.partitions; ++i) {
                nb.modes[i] = cem >> 2;
            }
        } else {
            // Each partition needs a class bit and two mode bits beside the 2-bit base, so 2 + 3 ×
            // n bits are needed. Six of them sit here and the rest just below the weights: 2, 5 or
            // 8 extra bits for 2, 3 or 4 partitions.
            const int extraBits = 3 * nb.partitions - 4;
            belowWeights -= extraBits;
            const uint32_t encoded = cem | (block.get(belowWeights, extraBits) << 6);
            // The base of 1..3 becomes class 0..2, and each partition adds its own class bit.
            const uint32_t baseClass = (encoded & 3) - 1;
            int pos = 2;
            for (int i = 0; i < nb.partitions; ++i, ++pos) {
                nb.modes[i] = (((encoded >> pos) & 1) + baseClass) << 2;
            }
            for (int i = 0; i < nb.partitions; ++i, pos += 2) {
                nb.modes[i] |= (encoded >> pos) & 3;
            }
        }
    }
    if (mode.dualPlane) {
        belowWeights -= 2;
        // The component that uses the second plane.
        nb.plane2Component = int(block.get(belowWeights, 2));
    }

    int valueCount = 0;
    for (int i = 0; i < nb.partitions; ++i) {
        // Each mode class takes 2 more values: class 0 needs 2 and class 3 needs 8.
        valueCount += 2 * int(nb.modes[i] / 4) + 2;
    }
    const int colourBits = belowWeights - colourStart;
    // (13n + 4) / 5 is exactly what the 6-level range needs for n values, so passing this check
    // guarantees that the loop below finds a range.
    if (valueCount > 18 || colourBits < (13 * valueCount + 4) / 5) {
        return false;
    }
    const IseRange* range = nullptr;
    // kRanges is ascending, so the last range that fits is the finest one.
    for (const IseRange& r : kRanges) {
        if (r.levels >= 6 && iseBitCount(r, valueCount) <= colourBits) {
            range = &r;
        }
    }
    IseValue values[18] = {};
    decodeIse(block, colourStart, iseBitCount(*range, valueCount), *range, valueCount, values);

    // Values are consumed partition by partition, in order.
    int next = 0;
    for (int i = 0; i < nb.partitions; ++i) {
        const int count = 2 * int(nb.modes[i] / 4) + 2;
        int32_t v[8] = {};
        for (int j = 0; j < count; ++j) {
            v[j] = kUnquantize.colour[rangeIndex(*range)][tableKey(*range, values[next + j])];
        }
        next += count;
        // HDR partitions keep zero endpoints and are painted magenta later.
        nb.hdr[i] = isHdrMode(nb.modes[i]);
        if (!nb.hdr[i]) {
            decodeEndpoints(nb.modes[i], v, nb.e0[i], nb.e1[i]);
        }
    }
    return true;
}

// Reads and infills the weights of both planes.
void decodeWeights(const Bits128& block, const BlockMode& mode, int weightCount, int weightBits,
                   int blockWidth, int blockHeight, uint8_t (&planes)[2][kMaxTexels]) {
    IseValue values[kMaxWeights] = {};
    // Reversing the block turns the weights at the top into a sequence from bit 0, and weightBits
    // bounds them.
    decodeIse(block.reversed(), 0, weightBits, *mode.weightRange, weightCount, values);
    const int planeCount = mode.dualPlane ? 2 : 1;
    uint32_t grid[2][kMaxWeights] = {};
    for (int i = 0; i < weightCount; ++i) {
        // With two planes the weights alternate, even indices to plane 0 and odd to plane 1, so
        // index 5 becomes entry 2 of plane 1.
        grid[i % planeCount][i / planeCount] =
            kUnquantize.weight[rangeIndex(*mode.weightRange)][tableKey(*mode.weightRange, values[i])];
    }
    for (int p = 0; p < planeCount; ++p) {
        infillWeights(grid[p], mode.gridWidth, mode.gridHeight, blockWidth, blockHeight, planes[p]);
    }
}

} // namespace

// Writes blockWidth × blockHeight RGBA8 texels to out, row by row. It returns false and leaves out
// untouched for an unsupported footprint. It returns false with magenta for an illegal block, an
// HDR void extent or an HDR partition, and true otherwise.
bool decompressAstcBlock(uint8_t* out, const uint8_t* data, bool isSRGB, int32_t blockWidth,
                         int32_t blockHeight) {
    // out is not written on this path.
    if (!isFootprint(blockWidth, blockHeight)) {
        return false;
    }
    const int texels = blockWidth * blockHeight;
    Bits128 block;
    // lo takes bytes 0..7 and hi takes bytes 8..15.
    std::memcpy(&block.lo, data, 8);
    std::memcpy(&block.hi, data + 8, 8);

    // The first 11 bits hold the block mode.
    const BlockMode mode = decodeBlockMode(block.get(0, 11));
    if (mode.voidExtent) {
        return decodeVoidExtent(block, out, texels);
    }
    if (mode.error) {
        fillError(out, texels);
        return false;
    }
    const int weightCount = mode.gridWidth * mode.gridHeight * (mode.dualPlane ? 2 : 1);
    // Bits are counted only for at most 64 weights; larger counts fail the check below anyway.
    const int weightBits = weightCount <= kMaxWeights ? iseBitCount(*mode.weightRange, weightCount) : 0;
    const int partitions = int(block.get(11, 2)) + 1;
    // Weight data must take 24 to 96 bits, the grid may not exceed the footprint, and four
    // partitions cannot be combined with dual plane.
    if (weightCount > kMaxWeights || weightBits < 24 || weightBits > 96 || mode.gridWidth > blockWidth ||
        mode.gridHeight > blockHeight || (partitions == 4 && mode.dualPlane)) {
        fillError(out, texels);
        return false;
    }

    NormalBlock nb;
    if (!decodeColours(block, mode, weightBits, nb)) {
        fillError(out, texels);
        return false;
    }
    uint8_t planes[2][kMaxTexels];
    decodeWeights(block, mode, weightCount, weightBits, blockWidth, blockHeight, planes);

    // Endpoints widened to 16 bits once per partition: sRGB with 0x80 in the low
    // byte, linear by replicating the byte.
    uint32_t c0[4][4];
    uint32_t c1[4][4];
    for (int p = 0; p < nb.partitions; ++p) {
        for (int c = 0; c < 4; ++c) {
            const auto e0 = uint32_t(nb.e0[p].c[c]);
            const auto e1 = uint32_t(nb.e1[p].c[c]);
            // Linear widening replicates the byte, so 200 becomes 200 × 257 = 51400; sRGB puts
            // 0x80 below it instead, giving 51328.
            c0[p][c] = isSRGB ? (e0 << 8) | 0x80 : (e0 << 8) | e0;
            c1[p][c] = isSRGB ? (e1 << 8) | 0x80 : (e1 << 8) | e1;
        }
    }
    // The seed is bits 13..22. Footprints under 31 texels (4×4 up to 6×5) count as small.
    const PartitionSelector partition(int(block.get(13, 10)), nb.partitions, texels < 31);
    const int secondPlane = nb.plane2Component;
    bool ok = true;
    for (int y = 0; y < blockHeight; ++y) {
        for (int x = 0; x < blockWidth; ++x) {
            const int index = y * blockWidth + x;
            const int p = nb.partitions == 1 ? 0 : partition.select(x, y);
            uint8_t* texel = out + 4 * index;
            if (nb.hdr[p]) {
                std::memcpy(texel, kMagenta, 4);
                ok = false;
                continue;
            }
            const uint32_t w0 = planes[0][index];
            // A single-plane block uses plane 0 for every channel.
            const uint32_t w1 = secondPlane >= 0 ? planes[1][index] : w0;
            for (int c = 0; c < 4; ++c) {
                const uint32_t w = c == secondPlane ? w1 : w0;
                // Blends with a weight of 0..64 and rounding, then keeps the top byte. For c0 = 0,
                // c1 = 51400 and w = 32, (51400 × 32 + 32) >> 6 = 25700, and 25700 >> 8 = 100.
                texel[c] = uint8_t(((c0[p][c] * (64 - w) + c1[p][c] * w + 32) >> 6) >> 8);
            }
        }
    }
    // False if any texel fell in an HDR partition.
    return ok;
}

} // namespace pixtype
