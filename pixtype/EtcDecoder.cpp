#include "pixtype/EtcDecoder.h"

#include "pixtype/internal/ByteClamp.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pixtype {
namespace {

// ETC1/ETC2 intensity modifiers by table codeword, for pixel-index values
// 0 to 3 (Khronos Data Format Specification, ETC1 table 1). The punch-through
// variant for non-opaque blocks zeroes the entries of index values 0 and 2.
constexpr int modifiers[8][4] = {
    {2, 8, -2, -8},       {5, 17, -5, -17},     {9, 29, -9, -29},     {13, 42, -13, -42},
    {18, 60, -18, -60},   {24, 80, -24, -80},   {33, 106, -33, -106}, {47, 183, -47, -183},
};
constexpr int punchThroughModifiers[8][4] = {
    {0, 8, 0, -8},   {0, 17, 0, -17}, {0, 29, 0, -29}, {0, 42, 0, -42},
    {0, 60, 0, -60}, {0, 80, 0, -80}, {0, 106, 0, -106}, {0, 183, 0, -183},
};

// Distances of the T and H modes.
constexpr int distances[8] = {3, 6, 11, 16, 23, 32, 41, 64};

// EAC modifier rows (Khronos Data Format Specification, EAC table).
constexpr int eacModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11},  {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},  {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},   {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8},
};

// The float nearest 1/1023: 1023 * k rounds to exactly 1.0f.
constexpr float k1023 = 1.0f / 1023.0f;

// byte / 255 and value / 2047, each a true single-precision division, looked
// up rather than divided per texel (a division costs as much as the rest of a
// texel's decoding).
template <int Count>
constexpr std::array<float, Count> quotients(float divisor)
{
    std::array<float, Count> table{};
    for (int i = 0; i < Count; ++i) {
        table[i] = static_cast<float>(i) / divisor;
    }
    return table;
}
constexpr std::array<float, 256> byteToUnit = quotients<256>(255.0f);
constexpr std::array<float, 2048> r11ToUnit = quotients<2048>(2047.0f);

uint64_t readBigEndian64(const uint8_t* block)
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) {
        bits = (bits << 8) | block[i];
    }
    return bits;
}

int field(uint64_t bits, int high, int low)
{
    return static_cast<int>((bits >> low) & ((uint64_t{1} << (high - low + 1)) - 1));
}

using internal::clamp255;
int extend4(int value) { return value * 17; }
int extend5(int value) { return (value << 3) | (value >> 2); }
int extend6(int value) { return (value << 2) | (value >> 4); }
int extend7(int value) { return (value << 1) | (value >> 6); }

// 3-bit two's-complement delta of the differential mode.
int delta3(int value) { return value >= 4 ? value - 8 : value; }

struct Rgb {
    int r, g, b;
};

// Pixel-index value (most significant bit * 2 + least significant bit) of
// texel k = 4 * col + row.
int pixelIndex(uint64_t bits, int k) { return static_cast<int>(((bits >> (16 + k)) & 1) << 1 | ((bits >> k) & 1)); }

// A decoded texel packed as R | G << 8 | B << 16, with bit 24 marking the
// transparent texel of a non-opaque punch-through block.
constexpr uint32_t transparentTexel = uint32_t{1} << 24;

uint32_t pack(const Rgb& c)
{
    return static_cast<uint32_t>(c.r) | static_cast<uint32_t>(c.g) << 8 | static_cast<uint32_t>(c.b) << 16;
}

// The 16 texels of a block, row-major.
struct ColourTexels {
    uint32_t texel[16];
};

int rowMajor(int k) { return 4 * (k & 3) + (k >> 2); } // k is the standard's column-major index

Rgb offset(const Rgb& c, int d) { return {clamp255(c.r + d), clamp255(c.g + d), clamp255(c.b + d)}; }

// Individual and differential modes: each half-block's four colours are made
// once, then every texel looks its colour up.
void decodeSubBlocks(uint64_t bits, const Rgb base[2], bool nonOpaque, ColourTexels& out)
{
    const bool flip = (bits >> 32) & 1;
    const int tables[2] = {field(bits, 39, 37), field(bits, 36, 34)};
    uint32_t palette[2][4];
    for (int sub = 0; sub < 2; ++sub) {
        const int* row = nonOpaque ? punchThroughModifiers[tables[sub]] : modifiers[tables[sub]];
        for (int index = 0; index < 4; ++index) {
            palette[sub][index] = pack(offset(base[sub], row[index]));
        }
        if (nonOpaque) {
            palette[sub][2] = transparentTexel;
        }
    }
    for (int k = 0; k < 16; ++k) {
        const int sub = flip ? ((k & 3) >= 2) : ((k >> 2) >= 2);
        out.texel[rowMajor(k)] = palette[sub][pixelIndex(bits, k)];
    }
}

void decodePaint(uint64_t bits, const Rgb paint[4], bool nonOpaque, ColourTexels& out)
{
    const uint32_t palette[4] = {pack(paint[0]), pack(paint[1]), nonOpaque ? transparentTexel : pack(paint[2]),
                                 pack(paint[3])};
    for (int k = 0; k < 16; ++k) {
        out.texel[rowMajor(k)] = palette[pixelIndex(bits, k)];
    }
}

void decodeT(uint64_t bits, bool nonOpaque, ColourTexels& out)
{
    const Rgb c1 = {extend4((field(bits, 60, 59) << 2) | field(bits, 57, 56)), extend4(field(bits, 55, 52)),
                    extend4(field(bits, 51, 48))};
    const Rgb c2 = {extend4(field(bits, 47, 44)), extend4(field(bits, 43, 40)), extend4(field(bits, 39, 36))};
    const int d = distances[(field(bits, 35, 34) << 1) | field(bits, 32, 32)];
    const Rgb paint[4] = {c1, offset(c2, d), c2, offset(c2, -d)};
    decodePaint(bits, paint, nonOpaque, out);
}

void decodeH(uint64_t bits, bool nonOpaque, ColourTexels& out)
{
    const Rgb c1 = {extend4(field(bits, 62, 59)), extend4((field(bits, 58, 56) << 1) | field(bits, 52, 52)),
                    extend4((field(bits, 51, 51) << 3) | field(bits, 49, 47))};
    const Rgb c2 = {extend4(field(bits, 46, 43)), extend4(field(bits, 42, 39)), extend4(field(bits, 38, 35))};
    const int v1 = (c1.r << 16) | (c1.g << 8) | c1.b;
    const int v2 = (c2.r << 16) | (c2.g << 8) | c2.b;
    const int d = distances[(field(bits, 34, 34) << 2) | (field(bits, 32, 32) << 1) | (v1 >= v2 ? 1 : 0)];
    const Rgb paint[4] = {offset(c1, d), offset(c1, -d), offset(c2, d), offset(c2, -d)};
    decodePaint(bits, paint, nonOpaque, out);
}

void decodePlanar(uint64_t bits, ColourTexels& out)
{
    const Rgb o = {extend6(field(bits, 62, 57)), extend7((field(bits, 56, 56) << 6) | field(bits, 54, 49)),
                   extend6((field(bits, 48, 48) << 5) | (field(bits, 44, 43) << 3) | field(bits, 41, 39))};
    const Rgb h = {extend6((field(bits, 38, 34) << 1) | field(bits, 32, 32)), extend7(field(bits, 31, 25)),
                   extend6(field(bits, 24, 19))};
    const Rgb v = {extend6(field(bits, 18, 13)), extend7(field(bits, 12, 6)), extend6(field(bits, 5, 0))};
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            // (col * (H - O) + row * (V - O) + 2) >> 2 + O, with an arithmetic shift.
            const Rgb c = {clamp255(((col * (h.r - o.r) + row * (v.r - o.r) + 2) >> 2) + o.r),
                           clamp255(((col * (h.g - o.g) + row * (v.g - o.g) + 2) >> 2) + o.g),
                           clamp255(((col * (h.b - o.b) + row * (v.b - o.b) + 2) >> 2) + o.b)};
            out.texel[4 * row + col] = pack(c);
        }
    }
}

// Decodes the colour block's 16 texels. Without punch-through, bit 33 picks
// the individual mode; with it, bit 33 is the opaque flag and the block is
// always read as differential, T, H or planar.
void decodeColourTexels(const uint8_t* block, bool punchThrough, ColourTexels& out)
{
    const uint64_t bits = readBigEndian64(block);
    const bool bit33 = (bits >> 33) & 1;
    if (!punchThrough && !bit33) {
        const Rgb base[2] = {
            {extend4(field(bits, 63, 60)), extend4(field(bits, 55, 52)), extend4(field(bits, 47, 44))},
            {extend4(field(bits, 59, 56)), extend4(field(bits, 51, 48)), extend4(field(bits, 43, 40))}};
        decodeSubBlocks(bits, base, false, out);
        return;
    }
    const bool nonOpaque = punchThrough && !bit33;
    const int r = field(bits, 63, 59);
    const int g = field(bits, 55, 51);
    const int b = field(bits, 47, 43);
    const int r2 = r + delta3(field(bits, 58, 56));
    const int g2 = g + delta3(field(bits, 50, 48));
    const int b2 = b + delta3(field(bits, 42, 40));
    if (r2 < 0 || r2 > 31) {
        decodeT(bits, nonOpaque, out);
    } else if (g2 < 0 || g2 > 31) {
        decodeH(bits, nonOpaque, out);
    } else if (b2 < 0 || b2 > 31) {
        decodePlanar(bits, out);
    } else {
        const Rgb base[2] = {{extend5(r), extend5(g), extend5(b)}, {extend5(r2), extend5(g2), extend5(b2)}};
        decodeSubBlocks(bits, base, nonOpaque, out);
    }
}

// Writes one texel as R, G, B, A bytes: transparent black, or the colour with
// the alpha array's byte.
void storeTexel(uint32_t texel, uint8_t alpha, uint8_t* target)
{
    if (texel & transparentTexel) {
        target[0] = target[1] = target[2] = target[3] = 0;
        return;
    }
    target[0] = static_cast<uint8_t>(texel);
    target[1] = static_cast<uint8_t>(texel >> 8);
    target[2] = static_cast<uint8_t>(texel >> 16);
    target[3] = alpha;
}

uint64_t readEacIndices(const uint8_t* block)
{
    uint64_t bits = 0;
    for (int i = 2; i < 8; ++i) {
        bits = (bits << 8) | block[i];
    }
    return bits;
}

// The 16 results of one EAC block, row-major. Unsigned: clamp(base * 8 + 4 +
// m * multiplier * 8) to 0..2047. Signed: the base is a two's-complement byte
// with -128 read as -127, nothing is added, and the clamp is -1023..1023, so
// that zero is representable (Khronos Data Format Specification, signed R11
// EAC). A multiplier of 0 adds the bare modifier instead.
void eacValues(const uint8_t* block, bool isSigned, int values[16])
{
    int base;
    int low;
    int high;
    if (isSigned) {
        base = std::max<int>(static_cast<int8_t>(block[0]), -127) * 8;
        low = -1023;
        high = 1023;
    } else {
        base = block[0] * 8 + 4;
        low = 0;
        high = 2047;
    }
    const int multiplier = block[1] >> 4;
    const int* row = eacModifiers[block[1] & 15];
    int byIndex[8];
    for (int i = 0; i < 8; ++i) {
        const int value = multiplier != 0 ? base + row[i] * multiplier * 8 : base + row[i];
        byIndex[i] = std::clamp(value, low, high);
    }
    const uint64_t indices = readEacIndices(block);
    for (int k = 0; k < 16; ++k) {
        values[rowMajor(k)] = byIndex[(indices >> (45 - 3 * k)) & 7];
    }
}

// The 8-bit alpha of an ETC2 RGBA8 block: clamp(base + m * multiplier).
void eacAlpha(const uint8_t* block, uint8_t alpha[16])
{
    const int multiplier = block[1] >> 4;
    const int* row = eacModifiers[block[1] & 15];
    uint8_t byIndex[8];
    for (int i = 0; i < 8; ++i) {
        byIndex[i] = static_cast<uint8_t>(clamp255(block[0] + row[i] * multiplier));
    }
    const uint64_t indices = readEacIndices(block);
    for (int k = 0; k < 16; ++k) {
        alpha[rowMajor(k)] = byIndex[(indices >> (45 - 3 * k)) & 7];
    }
}

constexpr uint8_t opaque[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                255, 255, 255, 255, 255, 255, 255, 255};

// Colour block into 16 x `Channels` floats (3: R, G, B; 4: with alpha).
template <int Channels>
void colourBlockToFloats(const uint8_t* block, const uint8_t alpha[16], bool punchThrough, float* out)
{
    ColourTexels texels;
    decodeColourTexels(block, punchThrough, texels);
    for (int i = 0; i < 16; ++i) {
        uint8_t rgba[4];
        storeTexel(texels.texel[i], alpha[i], rgba);
        for (int c = 0; c < Channels; ++c) {
            out[Channels * i + c] = byteToUnit[rgba[c]];
        }
    }
}

void eacToFloats(const uint8_t* const blocks[], int channelCount, bool isSigned, float* out)
{
    int32_t values[32];
    decodeEacBlock(blocks, values, channelCount, 0, 0, 4, 4, 16 * channelCount, isSigned);
    for (int i = 0; i < 16 * channelCount; ++i) {
        out[i] = isSigned ? std::clamp(static_cast<float>(values[i]) * k1023, -1.0f, 1.0f)
                          : r11ToUnit[values[i]];
    }
}

// 11-bit results to the 16-bit normalised encodings of R16 / R16G16: unorm by
// bit replication (2047 -> 65535), snorm by sign and magnitude with the top
// bits replicated (1023 -> 32767), both exact at the extremes.
uint16_t eacToUnorm16(int value) { return static_cast<uint16_t>((value << 5) | (value >> 6)); }

uint16_t eacToSnorm16(int value)
{
    const int magnitude = value < 0 ? -value : value;
    const int scaled = (magnitude << 5) | (magnitude >> 5);
    return static_cast<uint16_t>(static_cast<int16_t>(value < 0 ? -scaled : scaled));
}

void storeEacImageBlock(const uint8_t* block, int channelCount, bool isSigned, uint8_t* destination,
                        int32_t x, int32_t y, int32_t clipWidth, int32_t clipHeight, int32_t rowPitch)
{
    const uint8_t* channels[2] = {block, block + 8};
    int32_t values[32];
    decodeEacBlock(channels, values, channelCount, 0, 0, 4, 4, 16 * channelCount, isSigned);
    for (int row = 0; row < 4 && y + row < clipHeight; ++row) {
        uint8_t* line = destination + static_cast<int64_t>(row) * rowPitch;
        for (int col = 0; col < 4 && x + col < clipWidth; ++col) {
            for (int k = 0; k < channelCount; ++k) {
                const int value = values[channelCount * (4 * row + col) + k];
                const uint16_t element = isSigned ? eacToSnorm16(value) : eacToUnorm16(value);
                std::memcpy(line + 2 * (channelCount * col + k), &element, 2);
            }
        }
    }
}

} // namespace

void decodeEtc2ColorBlock(const uint8_t* block, uint8_t* destination, int32_t x, int32_t y, int32_t width,
                          int32_t height, int32_t rowPitch, const uint8_t alpha[16], bool punchThrough)
{
    ColourTexels texels;
    decodeColourTexels(block, punchThrough, texels);
    for (int row = 0; row < 4 && y + row < height; ++row) {
        uint8_t* line = destination + static_cast<int64_t>(row) * rowPitch;
        for (int col = 0; col < 4 && x + col < width; ++col) {
            storeTexel(texels.texel[4 * row + col], alpha[4 * row + col], line + 4 * col);
        }
    }
}

void decodeEacBlock(const uint8_t* const blocks[], int32_t* destination, int32_t channelCount, int32_t x, int32_t y,
                    int32_t width, int32_t height, int32_t rowPitch, bool isSigned)
{
    if (channelCount < 1 || channelCount > 2) {
        return; // R11 or RG11 only; more channels would overrun the results
    }
    int values[2][16];
    for (int k = 0; k < channelCount; ++k) {
        eacValues(blocks[k], isSigned, values[k]);
    }
    auto* bytes = reinterpret_cast<uint8_t*>(destination);
    for (int row = 0; row < 4 && y + row < height; ++row) {
        auto* line = reinterpret_cast<int32_t*>(bytes + static_cast<int64_t>(row) * rowPitch);
        for (int col = 0; col < 4 && x + col < width; ++col) {
            for (int k = 0; k < channelCount; ++k) {
                line[channelCount * col + k] = values[k][4 * row + col];
            }
        }
    }
}

int32_t eacModifier(const uint8_t* block, int32_t col, int32_t row)
{
    const int k = 4 * col + row;
    return eacModifiers[block[1] & 15][(readEacIndices(block) >> (45 - 3 * k)) & 7];
}

void decompressEtc2Rgb8Block(const uint8_t* block, float* out) { colourBlockToFloats<3>(block, opaque, false, out); }

void decompressEtc2Rgb8A1Block(const uint8_t* block, float* out) { colourBlockToFloats<4>(block, opaque, true, out); }

void decompressEtc2Rgba8Block(const uint8_t* block, float* out)
{
    uint8_t alpha[16];
    eacAlpha(block, alpha);
    colourBlockToFloats<4>(block + 8, alpha, false, out);
}

void decompressEacR11UnormBlock(const uint8_t* block, float* out)
{
    const uint8_t* channels[1] = {block};
    eacToFloats(channels, 1, false, out);
}

void decompressEacR11SnormBlock(const uint8_t* block, float* out)
{
    const uint8_t* channels[1] = {block};
    eacToFloats(channels, 1, true, out);
}

void decompressEacRg11UnormBlock(const uint8_t* block, float* out)
{
    const uint8_t* channels[2] = {block, block + 8};
    eacToFloats(channels, 2, false, out);
}

void decompressEacRg11SnormBlock(const uint8_t* block, float* out)
{
    const uint8_t* channels[2] = {block, block + 8};
    eacToFloats(channels, 2, true, out);
}

bool decompressEtcImage(const uint8_t* blocks, uint8_t* destination, int32_t width, int32_t height,
                        int32_t clipWidth, int32_t clipHeight, int32_t rowPitch, int32_t texelBytes, int32_t kind)
{
    // The texel layout inside a block is fixed by the kind, so a texel size
    // that does not match it would scatter texels outside the destination.
    constexpr int32_t texelBytesOfKind[7] = {2, 2, 4, 4, 4, 4, 4};
    if (kind < EacR11Snorm || kind > Etc2Rgba8 || texelBytes != texelBytesOfKind[kind]) {
        return false;
    }
    if (width < 0 || height < 0 || clipWidth < 0 || clipHeight < 0 || rowPitch < 0) {
        return false;
    }
    const bool eac = kind <= EacRg11Unorm;
    const int blockBytes = (kind == EacRg11Snorm || kind == EacRg11Unorm || kind == Etc2Rgba8) ? 16 : 8;
    const int32_t blocksWide = width / 4 + (width % 4 != 0 ? 1 : 0);
    const int32_t blocksHigh = height / 4 + (height % 4 != 0 ? 1 : 0);
    for (int32_t by = 0; by < blocksHigh; ++by) {
        for (int32_t bx = 0; bx < blocksWide; ++bx) {
            const uint8_t* block = blocks + (static_cast<int64_t>(by) * blocksWide + bx) * blockBytes;
            // 64-bit offsets: a destination past 2 GiB must not wrap.
            uint8_t* target = destination + 4 * static_cast<int64_t>(by) * rowPitch +
                              4 * static_cast<int64_t>(bx) * texelBytes;
            const int32_t x = 4 * bx;
            const int32_t y = 4 * by;
            if (eac) {
                const bool isSigned = kind % 2 == 0;
                storeEacImageBlock(block, blockBytes / 8, isSigned, target, x, y, clipWidth, clipHeight, rowPitch);
            } else if (kind == Etc2Rgba8) {
                uint8_t alpha[16];
                eacAlpha(block, alpha);
                decodeEtc2ColorBlock(block + 8, target, x, y, clipWidth, clipHeight, rowPitch, alpha, false);
            } else {
                decodeEtc2ColorBlock(block, target, x, y, clipWidth, clipHeight, rowPitch, opaque,
                                     kind == Etc2Rgb8A1);
            }
        }
    }
    return true;
}

} // namespace pixtype
