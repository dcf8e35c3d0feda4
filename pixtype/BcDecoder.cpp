#include "pixtype/BcDecoder.h"

#include <array>


namespace pixtype {
namespace {

// Nearest single-precision values of the fractions the palettes use. The
// decoders multiply each term and add the products separately; the build
// uses ISO C++ mode, so the compiler does not fuse them into FMAs.
constexpr float k31 = 1.0f / 31.0f;
constexpr float k63 = 1.0f / 63.0f;
constexpr float w23 = 2.0f / 3.0f;
constexpr float w13 = 1.0f / 3.0f;

uint16_t readWord(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t readUint32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Sixteen 3-bit indices of a ramp channel, bytes 2-7 as one little-endian number.
uint64_t readRampIndices(const uint8_t* channel)
{
    uint64_t bits = 0;
    for (int i = 7; i >= 2; --i) {
        bits = (bits << 8) | channel[i];
    }
    return bits;
}

struct Bc1Rgba {
    float r, g, b, a;
};

Bc1Rgba expandEndpoint(uint16_t word)
{
    return {static_cast<float>(word >> 11) * k31, static_cast<float>((word >> 5) & 63) * k63,
            static_cast<float>(word & 31) * k31, 1.0f};
}

Bc1Rgba weighted(const Bc1Rgba& c0, float wa, const Bc1Rgba& c1, float wb)
{
    return {c0.r * wa + c1.r * wb, c0.g * wa + c1.g * wb, c0.b * wa + c1.b * wb, 1.0f};
}

// Builds the four-entry palette of a colour part. BC2 and BC3 always use the
// four-colour palette; BC1 falls back to three colours plus black when
// colour0 <= colour1 (alpha of that black is 0, the RGB decoder drops it).
void colourPalette(const uint8_t* colour, bool allowThreeColour, Bc1Rgba palette[4])
{
    const uint16_t word0 = readWord(colour);
    const uint16_t word1 = readWord(colour + 2);
    palette[0] = expandEndpoint(word0);
    palette[1] = expandEndpoint(word1);
    if (!allowThreeColour || word0 > word1) {
        palette[2] = weighted(palette[0], w23, palette[1], w13);
        palette[3] = weighted(palette[0], w13, palette[1], w23);
    } else {
        const Bc1Rgba& c0 = palette[0];
        const Bc1Rgba& c1 = palette[1];
        palette[2] = {(c0.r + c1.r) * 0.5f, (c0.g + c1.g) * 0.5f, (c0.b + c1.b) * 0.5f, 1.0f};
        palette[3] = {0.0f, 0.0f, 0.0f, 0.0f};
    }
}

// Writes the colour part's texels with a stride of `stride` floats; the
// alpha (when stride is 4) is taken from the palette.
template <int Stride>
void writeColours(const uint8_t* colour, const Bc1Rgba palette[4], float* out)
{
    const uint32_t indices = readUint32(colour + 4);
    for (int i = 0; i < 16; ++i) {
        const Bc1Rgba& c = palette[(indices >> (2 * i)) & 3];
        float* texel = out + Stride * i;
        texel[0] = c.r;
        texel[1] = c.g;
        texel[2] = c.b;
        if constexpr (Stride == 4) {
            texel[3] = c.a;
        }
    }
}

// Explicit BC2 alpha: nibble / 15, each a true division, computed once.
constexpr std::array<float, 16> nibbleToUnit = [] {
    std::array<float, 16> table{};
    for (int i = 0; i < 16; ++i) {
        table[i] = static_cast<float>(i) / 15.0f;
    }
    return table;
}();

// Eight-value ramp weights k/7 for k = 1..6, nearest floats.
constexpr float sevenths[7] = {0.0f, 1.0f / 7.0f, 2.0f / 7.0f, 3.0f / 7.0f,
                               4.0f / 7.0f, 5.0f / 7.0f, 6.0f / 7.0f};

void unsignedRamp(const uint8_t* channel, float ramp[8])
{
    ramp[0] = static_cast<float>(channel[0]) / 255.0f;
    ramp[1] = static_cast<float>(channel[1]) / 255.0f;
    expandBc4Ramp(channel[0] > channel[1], 0.0f, ramp);
}

// Signed endpoints: two's-complement bytes, -128 taken as -127 so that the
// range is symmetric (RGTC signed definition).
float signedEndpoint(uint8_t byte)
{
    int value = static_cast<int8_t>(byte);
    if (value < -127) {
        value = -127;
    }
    return static_cast<float>(value) / 127.0f;
}

void signedRamp(const uint8_t* channel, float ramp[8])
{
    ramp[0] = signedEndpoint(channel[0]);
    ramp[1] = signedEndpoint(channel[1]);
    const bool eight = static_cast<int8_t>(channel[0]) > static_cast<int8_t>(channel[1]);
    expandBc4Ramp(eight, -1.0f, ramp);
}

// Writes one ramp channel into every `Stride`-th float starting at out.
template <int Stride>
void writeRamp(const uint8_t* channel, const float ramp[8], float* out)
{
    const uint64_t indices = readRampIndices(channel);
    for (int i = 0; i < 16; ++i) {
        out[Stride * i] = ramp[(indices >> (3 * i)) & 7];
    }
}

} // namespace

void expandBc4Ramp(bool eightValues, float low, float* ramp)
{
    const float e0 = ramp[0];
    const float e1 = ramp[1];
    if (eightValues) {
        for (int k = 0; k < 6; ++k) {
            ramp[2 + k] = e0 * sevenths[6 - k] + e1 * sevenths[k + 1];
        }
    } else {
        ramp[2] = e0 * 0.8f + e1 * 0.2f;
        ramp[3] = e0 * 0.6f + e1 * 0.4f;
        ramp[4] = e0 * 0.4f + e1 * 0.6f;
        ramp[5] = e0 * 0.2f + e1 * 0.8f;
        ramp[6] = low;
        ramp[7] = 1.0f;
    }
}

void decompressBc1RgbBlock(const uint8_t* block, float* out)
{
    Bc1Rgba palette[4];
    colourPalette(block, true, palette);
    writeColours<3>(block, palette, out);
}

void decompressBc1RgbaBlock(const uint8_t* block, float* out)
{
    Bc1Rgba palette[4];
    colourPalette(block, true, palette);
    writeColours<4>(block, palette, out);
}

void decompressBc2Block(const uint8_t* block, float* out)
{
    Bc1Rgba palette[4];
    colourPalette(block + 8, false, palette);
    writeColours<4>(block + 8, palette, out);
    for (int y = 0; y < 4; ++y) {
        const uint16_t row = readWord(block + 2 * y);
        for (int x = 0; x < 4; ++x) {
            out[4 * (4 * y + x) + 3] = nibbleToUnit[(row >> (4 * x)) & 15];
        }
    }
}

void decompressBc3Block(const uint8_t* block, float* out)
{
    Bc1Rgba palette[4];
    colourPalette(block + 8, false, palette);
    writeColours<4>(block + 8, palette, out);
    float ramp[8];
    unsignedRamp(block, ramp);
    writeRamp<4>(block, ramp, out + 3);
}

void decompressBc4UnormBlock(const uint8_t* block, float* out)
{
    float ramp[8];
    unsignedRamp(block, ramp);
    writeRamp<1>(block, ramp, out);
}

void decompressBc4SnormBlock(const uint8_t* block, float* out)
{
    float ramp[8];
    signedRamp(block, ramp);
    writeRamp<1>(block, ramp, out);
}

void decompressBc5UnormBlock(const uint8_t* block, float* out)
{
    float red[8];
    float green[8];
    unsignedRamp(block, red);
    unsignedRamp(block + 8, green);
    writeRamp<2>(block, red, out);
    writeRamp<2>(block + 8, green, out + 1);
}

void decompressBc5SnormBlock(const uint8_t* block, float* out)
{
    float red[8];
    float green[8];
    signedRamp(block, red);
    signedRamp(block + 8, green);
    writeRamp<2>(block, red, out);
    writeRamp<2>(block + 8, green, out + 1);
}

} // namespace pixtype
