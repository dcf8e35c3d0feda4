// BC1-BC7 surfaces into their fixed destination formats: each texel holds
// what the pixel-format library's float (BC6H: half) decoder gives for it,
// every component stored by the format's rule. Whole blocks are written in
// place; clipped edge blocks go through the scratch block of the walk.

#include "hostimg/internal/BlockWalk.h"
#include "hostimg/internal/DecompressRoutes.h"
#include "pixtype/Bc6hDecoder.h"
#include "pixtype/Bc7Decoder.h"
#include "pixtype/BcDecoder.h"

#include <array>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace hostimg {

namespace {

using internal::TexelBytes;
using pixtype::Format;

// Four floats or four 32-bit integers at a time: GCC's vector extensions,
// which compile to SSE min, max and truncating conversion on x86-64 and to
// the matching instructions elsewhere. Scalar code with the same clamps
// compiles to two data-dependent branches per component.
using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = int32_t __attribute__((vector_size(16)));

// Unorm store: v limited to [0, 1] (NaN to 0), times 255 in single precision,
// truncated: 1.0 gives 255, 0.5 gives 127 and a 5-bit endpoint 16/31 gives 131.
// Snorm store: v limited to [-1, 1] (NaN to -1), times 127, truncated toward
// zero, so -1.0 stores -127 (0x81) and never -128.
template <bool Signed> Ints4 storeRule(Floats4 v) {
    constexpr float kLow = Signed ? -1.0f : 0.0f;
    constexpr float kScale = Signed ? 127.0f : 255.0f;
    const Floats4 low = {kLow, kLow, kLow, kLow};
    const Floats4 high = {1.0f, 1.0f, 1.0f, 1.0f};
    const Floats4 limited = v > low ? v : low;
    return __builtin_convertvector((limited < high ? limited : high) * kScale, Ints4);
}

// BC6H: the red, green and blue halves written straight into the rows, by
// the decoder's baseline form or by the form it picks for the processor.
template <bool Signed> void halfStep(const uint8_t* block, uint8_t* out, size_t pitch) {
    pixtype::decompressBc6hBlockRgbHalfBaseline(block, Signed, out, pitch);
}
template <bool Signed> void halfStepChosen(const uint8_t* block, uint8_t* out, size_t pitch) {
    pixtype::decompressBc6hBlockRgbHalf(block, Signed, out, pitch);
}

// Unorm store of one float, the scalar form of storeRule<false>.
uint8_t unormByte(float v) {
    const float limited = v > 0.0f ? v : 0.0f;
    return uint8_t(int32_t((limited < 1.0f ? limited : 1.0f) * 255.0f));
}

// The 8-bit steps below write the bytes the float steps would store, without
// the floats: BC1-BC3 colours and BC2 alpha come from tables filled once by
// running the pixel-format library's own decoders over every endpoint pair
// (each channel of a palette depends on that channel's endpoints alone), BC3
// alpha and BC4/BC5 ramps store the decoder's own ramp arithmetic, and BC7
// comes from its decoder's 8-bit output.
struct ColourTables {
    // Endpoint value of 5 and 6 bits, stored.
    uint8_t endpoint5[32];
    uint8_t endpoint6[64];
    // Four-colour palette: entry 2 of endpoints (a, b) is near[a][b] and
    // entry 3 is near[b][a] (2/3 a + 1/3 b, and the same with a and b swapped).
    uint8_t near5[32][32];
    uint8_t near6[64][64];
    // Three-colour palette: entry 2, the midpoint, for a <= b (symmetric).
    uint8_t mid5[32][32];
    uint8_t mid6[64][64];
    // BC2 explicit alpha nibble, stored.
    uint8_t nibble[16];
    // Everything a channel with endpoints (a, b) contributes, in bytes 0-4:
    // endpoint a, endpoint b, near[a][b], near[b][a], mid[a][b].
    uint64_t channel5[32][32];
    uint64_t channel6[64][64];
};

uint16_t colourWord(uint32_t r, uint32_t g, uint32_t b) { return uint16_t((r << 11) | (g << 5) | b); }

ColourTables makeColourTables() {
    ColourTables t{};
    // Texels 0-3 take palette entries 0-3.
    for (uint32_t a = 0; a < 64; ++a) {
        for (uint32_t b = 0; b < 64; ++b) {
            const uint16_t word0 = colourWord(a & 31, a, a & 31);
            const uint16_t word1 = colourWord(b & 31, b, b & 31);
            float decoded[64];
            // BC3 always uses the four-colour palette.
            uint8_t bc3[16] = {0, 0, 0, 0, 0, 0, 0, 0, uint8_t(word0), uint8_t(word0 >> 8), uint8_t(word1),
                               uint8_t(word1 >> 8), 0xE4, 0, 0, 0};
            pixtype::decompressBc3Block(bc3, decoded);
            t.near6[a][b] = unormByte(decoded[4 * 2 + 1]);
            if (a < 32 && b < 32) {
                t.near5[a][b] = unormByte(decoded[4 * 2 + 0]);
            }
            if (b == 0) {
                t.endpoint6[a] = unormByte(decoded[1]);
                if (a < 32) {
                    t.endpoint5[a] = unormByte(decoded[0]);
                }
            }
            // BC1 with word0 <= word1 uses the three-colour one: green alone
            // for the 6-bit table, red and blue alone for the 5-bit one.
            if (a <= b) {
                const auto midpoint = [&decoded](uint16_t low, uint16_t high, uint32_t channel) {
                    const uint8_t bc1[8] = {uint8_t(low), uint8_t(low >> 8), uint8_t(high), uint8_t(high >> 8),
                                            0xE4, 0, 0, 0};
                    pixtype::decompressBc1RgbaBlock(bc1, decoded);
                    return unormByte(decoded[4 * 2 + channel]);
                };
                t.mid6[a][b] = t.mid6[b][a] = midpoint(colourWord(0, a, 0), colourWord(0, b, 0), 1);
                if (b < 32) {
                    t.mid5[a][b] = t.mid5[b][a] = midpoint(colourWord(a, 0, a), colourWord(b, 0, b), 0);
                }
            }
        }
    }
    for (uint32_t a = 0; a < 64; ++a) {
        for (uint32_t b = 0; b < 64; ++b) {
            const auto channel = [](uint8_t ea, uint8_t eb, uint8_t nab, uint8_t nba, uint8_t mid) {
                return uint64_t(ea) | uint64_t(eb) << 8 | uint64_t(nab) << 16 | uint64_t(nba) << 24 |
                       uint64_t(mid) << 32;
            };
            t.channel6[a][b] = channel(t.endpoint6[a], t.endpoint6[b], t.near6[a][b], t.near6[b][a], t.mid6[a][b]);
            if (a < 32 && b < 32) {
                t.channel5[a][b] =
                    channel(t.endpoint5[a], t.endpoint5[b], t.near5[a][b], t.near5[b][a], t.mid5[a][b]);
            }
        }
    }
    const uint8_t bc2[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0};
    float decoded[64];
    pixtype::decompressBc2Block(bc2, decoded);
    for (uint32_t i = 0; i < 16; ++i) {
        t.nibble[i] = unormByte(decoded[4 * i + 3]);
    }
    return t;
}

const ColourTables& colourTables() {
    static const ColourTables tables = makeColourTables();
    return tables;
}

// The four palette entries of a colour part as R | G << 8 | B << 16 | A << 24.
void colourPalette(const ColourTables& t, const uint8_t* colour, bool allowThreeColour, uint32_t palette[4]) {
    const uint32_t word0 = uint32_t(colour[0] | colour[1] << 8);
    const uint32_t word1 = uint32_t(colour[2] | colour[3] << 8);
    const uint32_t r0 = word0 >> 11, g0 = (word0 >> 5) & 63, b0 = word0 & 31;
    const uint32_t r1 = word1 >> 11, g1 = (word1 >> 5) & 63, b1 = word1 & 31;
    const auto pack = [](uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; };
    palette[0] = pack(t.endpoint5[r0], t.endpoint6[g0], t.endpoint5[b0], 255);
    palette[1] = pack(t.endpoint5[r1], t.endpoint6[g1], t.endpoint5[b1], 255);
    // Both palettes looked up and one kept by a mask: the choice follows the
    // data and would be mispredicted about as often as not.
    const uint32_t four = (!allowThreeColour || word0 > word1) ? ~uint32_t{0} : 0;
    const uint32_t near2 = pack(t.near5[r0][r1], t.near6[g0][g1], t.near5[b0][b1], 255);
    const uint32_t near3 = pack(t.near5[r1][r0], t.near6[g1][g0], t.near5[b1][b0], 255);
    const uint32_t mid = pack(t.mid5[r0][r1], t.mid6[g0][g1], t.mid5[b0][b1], 255);
    palette[2] = (near2 & four) | (mid & ~four);
    palette[3] = near3 & four;
}

// The colour part's sixteen texels of Channels (3 or 4) bytes, rows `pitch` apart.
template <uint32_t Channels>
void writeColours(const uint8_t* colour, const uint32_t palette[4], uint8_t* out, size_t pitch) {
    static_assert(std::endian::native == std::endian::little);
    for (uint32_t row = 0; row < 4; ++row, out += pitch) {
        const uint32_t indices = colour[4 + row];
        if constexpr (Channels == 4) {
            const uint32_t texels[4] = {palette[indices & 3], palette[(indices >> 2) & 3],
                                        palette[(indices >> 4) & 3], palette[indices >> 6]};
            std::memcpy(out, texels, 16);
        } else {
            // Four-byte words overlapping by one byte; the last keeps its three.
            uint8_t line[16];
            for (uint32_t x = 0; x < 4; ++x) {
                std::memcpy(line + 3 * x, &palette[(indices >> (2 * x)) & 3], 4);
            }
            std::memcpy(out, line, 12);
        }
    }
}

template <uint32_t Channels> void bc1Step(const uint8_t* block, uint8_t* out, size_t pitch) {
    uint32_t palette[4];
    colourPalette(colourTables(), block, true, palette);
    writeColours<Channels>(block, palette, out, pitch);
}

// byte / 255 for every byte, the decoder's unsigned endpoints (the division
// is correctly rounded at compile time as at run time).
constexpr std::array<float, 256> kUnitBytes = [] {
    std::array<float, 256> table{};
    for (int i = 0; i < 256; ++i) {
        table[size_t(i)] = float(i) / 255.0f;
    }
    return table;
}();

// The decoder's ramp of one BC3/BC4/BC5 channel (pixtype::expandBc4Ramp),
// stored, as eight bytes in one word (entry i in byte i). The same products
// and sums as the decoder, done four entries at a time in registers: entries
// 0 and 1 are e0 * 1 + e1 * 0 and e0 * 0 + e1 * 1, which are e0 and e1; the
// five-point ramp's entries 6 and 7 are zero products plus low and 1.
template <bool Signed> void rampStored(const uint8_t* channel, Ints4& lo, Ints4& hi) {
    float e0;
    float e1;
    bool eight;
    if constexpr (Signed) {
        const auto endpoint = [](uint8_t byte) {
            const int value = int8_t(byte);
            return float(value < -127 ? -127 : value) / 127.0f;
        };
        e0 = endpoint(channel[0]);
        e1 = endpoint(channel[1]);
        eight = int8_t(channel[0]) > int8_t(channel[1]);
    } else {
        e0 = kUnitBytes[channel[0]];
        e1 = kUnitBytes[channel[1]];
        eight = channel[0] > channel[1];
    }
    constexpr float low = Signed ? -1.0f : 0.0f;
    // [eight][low weights of e0, e1; high weights of e0, e1; high addend].
    static constexpr Floats4 weights[2][5] = {
        {{1.0f, 0.0f, 0.8f, 0.6f}, {0.0f, 1.0f, 0.2f, 0.4f}, {0.4f, 0.2f, 0.0f, 0.0f}, {0.6f, 0.8f, 0.0f, 0.0f},
         {0.0f, 0.0f, low, 1.0f}},
        {{1.0f, 0.0f, 6.0f / 7.0f, 5.0f / 7.0f},
         {0.0f, 1.0f, 1.0f / 7.0f, 2.0f / 7.0f},
         {4.0f / 7.0f, 3.0f / 7.0f, 2.0f / 7.0f, 1.0f / 7.0f},
         {3.0f / 7.0f, 4.0f / 7.0f, 5.0f / 7.0f, 6.0f / 7.0f},
         {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    const Floats4* w = weights[eight ? 1 : 0];
    const Floats4 a = {e0, e0, e0, e0};
    const Floats4 b = {e1, e1, e1, e1};
    lo = storeRule<Signed>(a * w[0] + b * w[1]);
    hi = storeRule<Signed>(a * w[2] + b * w[3] + w[4]);
}

template <bool Signed> uint64_t rampBytes(const uint8_t* channel) {
    Ints4 lo;
    Ints4 hi;
    rampStored<Signed>(channel, lo, hi);
    uint64_t bytes = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        bytes |= uint64_t(uint8_t(lo[k])) << (8 * k);
        bytes |= uint64_t(uint8_t(hi[k])) << (8 * (k + 4));
    }
    return bytes;
}

// One ramp channel into every Stride-th byte of four rows `pitch` apart.
template <bool Signed, uint32_t Stride> void writeRamp(const uint8_t* channel, uint8_t* out, size_t pitch) {
    uint8_t ramp[8];
    const uint64_t rampWord = rampBytes<Signed>(channel);
    std::memcpy(ramp, &rampWord, 8);
    // The whole 8-byte channel in one load (two smaller loads merged in memory
    // would stall the load that reads them back), its bytes 2-7 the indices.
    uint64_t indices;
    std::memcpy(&indices, channel, 8);
    indices >>= 16;
    for (uint32_t row = 0; row < 4; ++row, out += pitch, indices >>= 12) {
        for (uint32_t x = 0; x < 4; ++x) {
            out[Stride * x] = ramp[(indices >> (3 * x)) & 7];
        }
    }
}

template <bool Signed> void bc4Step(const uint8_t* block, uint8_t* out, size_t pitch) {
    writeRamp<Signed, 1>(block, out, pitch);
}

template <bool Signed> void bc5Step(const uint8_t* block, uint8_t* out, size_t pitch) {
    writeRamp<Signed, 2>(block, out, pitch);
    writeRamp<Signed, 2>(block + 8, out + 1, pitch);
}

void bc2Step(const uint8_t* block, uint8_t* out, size_t pitch) {
    const ColourTables& t = colourTables();
    uint32_t palette[4];
    colourPalette(t, block + 8, false, palette);
    writeColours<4>(block + 8, palette, out, pitch);
    for (uint32_t row = 0; row < 4; ++row) {
        const uint32_t nibbles = uint32_t(block[2 * row] | block[2 * row + 1] << 8);
        for (uint32_t x = 0; x < 4; ++x) {
            out[row * pitch + 4 * x + 3] = t.nibble[(nibbles >> (4 * x)) & 15];
        }
    }
}

void bc3Step(const uint8_t* block, uint8_t* out, size_t pitch) {
    uint32_t palette[4];
    colourPalette(colourTables(), block + 8, false, palette);
    writeColours<4>(block + 8, palette, out, pitch);
    writeRamp<false, 4>(block, out + 3, pitch);
}

// Each BC7 float is byte * (float nearest 1/255); the unorm store of it gives
// the byte back, so the decoder's 8-bit output is what the store rule yields.
constexpr bool unormStoreReturnsBytes() {
    for (int b = 0; b < 256; ++b) {
        if (int(float(b) * (1.0f / 255.0f) * 255.0f) != b) {
            return false;
        }
    }
    return true;
}
static_assert(unormStoreReturnsBytes());

#if defined(__x86_64__)
// The same steps with AVX2 and BMI2, chosen at run time on processors that
// have them: index fields spread into byte or word lanes (pdep, shifts) pick
// palette entries with one shuffle or permute per group of texels. Palettes
// and ramps are the ones above, so every byte is the same.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi2")
#endif
namespace wide {

// Four rows of four RGBA texels from the four-entry palette and the 2-bit
// indices of the colour part (bytes 4-7); `alphaMask` keeps the bits of each
// texel that the palette provides, `alpha` is ORed in.
inline void writeColours(const uint8_t* colour, const uint32_t palette[4], __m256i alphaMask, __m256i alpha01,
                         __m256i alpha23, uint8_t* out, size_t pitch) {
    uint32_t indices;
    std::memcpy(&indices, colour + 4, 4);
    const __m256i table = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(palette)));
    const __m256i all = _mm256_set1_epi32(int32_t(indices));
    const __m256i three = _mm256_set1_epi32(3);
    const __m256i rows01 = _mm256_and_si256(_mm256_srlv_epi32(all, _mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14)), three);
    const __m256i rows23 =
        _mm256_and_si256(_mm256_srlv_epi32(all, _mm256_setr_epi32(16, 18, 20, 22, 24, 26, 28, 30)), three);
    const __m256i texels01 =
        _mm256_or_si256(_mm256_and_si256(_mm256_permutevar8x32_epi32(table, rows01), alphaMask), alpha01);
    const __m256i texels23 =
        _mm256_or_si256(_mm256_and_si256(_mm256_permutevar8x32_epi32(table, rows23), alphaMask), alpha23);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(texels01));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + pitch), _mm256_extracti128_si256(texels01, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * pitch), _mm256_castsi256_si128(texels23));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * pitch), _mm256_extracti128_si256(texels23, 1));
}

// The BC1 palette from one table word per channel, interleaved in registers:
// entries 0-3 of the byte lanes are (endpoint 0, endpoint 1, 2/3-1/3,
// 1/3-2/3), entry 4 the midpoint; the three-colour palette takes entries 0, 1
// and 4 and transparent black.
inline void bc1Rgba(const uint8_t* block, uint8_t* out, size_t pitch) {
    const ColourTables& t = colourTables();
    const uint32_t word0 = uint32_t(block[0] | block[1] << 8);
    const uint32_t word1 = uint32_t(block[2] | block[3] << 8);
    const __m128i r = _mm_cvtsi64_si128(int64_t(t.channel5[word0 >> 11][word1 >> 11]));
    const __m128i g = _mm_cvtsi64_si128(int64_t(t.channel6[(word0 >> 5) & 63][(word1 >> 5) & 63]));
    const __m128i b = _mm_cvtsi64_si128(int64_t(t.channel5[word0 & 31][word1 & 31]));
    const __m128i rg = _mm_unpacklo_epi8(r, g);
    const __m128i ba = _mm_unpacklo_epi8(b, _mm_set1_epi8(-1));
    const __m128i four = _mm_unpacklo_epi16(rg, ba);
    const __m128i midpoint = _mm_and_si128(_mm_unpackhi_epi16(rg, ba), _mm_setr_epi32(-1, 0, 0, 0));
    const __m128i three = _mm_unpacklo_epi64(four, midpoint);
    const __m128i palette = word0 > word1 ? four : three;
    uint32_t indices;
    std::memcpy(&indices, block + 4, 4);
    const __m256i table = _mm256_castsi128_si256(palette);
    const __m256i all = _mm256_set1_epi32(int32_t(indices));
    const __m256i mask = _mm256_set1_epi32(3);
    const __m256i rows01 = _mm256_and_si256(_mm256_srlv_epi32(all, _mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14)), mask);
    const __m256i rows23 = _mm256_and_si256(_mm256_srlv_epi32(all, _mm256_setr_epi32(16, 18, 20, 22, 24, 26, 28, 30)), mask);
    const __m256i texels01 = _mm256_permutevar8x32_epi32(table, rows01);
    const __m256i texels23 = _mm256_permutevar8x32_epi32(table, rows23);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(texels01));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + pitch), _mm256_extracti128_si256(texels01, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * pitch), _mm256_castsi256_si128(texels23));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * pitch), _mm256_extracti128_si256(texels23, 1));
}

// Sixteen ramp bytes (texel i in byte i) of one 8-byte ramp channel.
template <bool Signed> inline __m128i rampTexels(const uint8_t* channel) {
    Ints4 lo;
    Ints4 hi;
    rampStored<Signed>(channel, lo, hi);
    // Stored values fit their byte: packing with saturation keeps them.
    const __m128i words = _mm_packs_epi32(__m128i(lo), __m128i(hi));
    const __m128i ramp = Signed ? _mm_packs_epi16(words, words) : _mm_packus_epi16(words, words);
    uint64_t bits;
    std::memcpy(&bits, channel, 8);
    bits >>= 16;
    const uint64_t spread = 0x0707070707070707ull;
    const __m128i indices = _mm_set_epi64x(int64_t(_pdep_u64(bits >> 24, spread)), int64_t(_pdep_u64(bits, spread)));
    return _mm_shuffle_epi8(ramp, indices);
}

// BC4: sixteen one-byte texels, four to a row.
template <bool Signed> inline void bc4(const uint8_t* block, uint8_t* out, size_t pitch) {
    const __m128i texels = rampTexels<Signed>(block);
    const int32_t r0 = _mm_cvtsi128_si32(texels);
    const int32_t r1 = _mm_extract_epi32(texels, 1);
    const int32_t r2 = _mm_extract_epi32(texels, 2);
    const int32_t r3 = _mm_extract_epi32(texels, 3);
    std::memcpy(out, &r0, 4);
    std::memcpy(out + pitch, &r1, 4);
    std::memcpy(out + 2 * pitch, &r2, 4);
    std::memcpy(out + 3 * pitch, &r3, 4);
}

template <bool Signed> inline void bc5(const uint8_t* block, uint8_t* out, size_t pitch) {
    const __m128i red = rampTexels<Signed>(block);
    const __m128i green = rampTexels<Signed>(block + 8);
    const __m128i rows01 = _mm_unpacklo_epi8(red, green);
    const __m128i rows23 = _mm_unpackhi_epi8(red, green);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), rows01);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + pitch), _mm_unpackhi_epi64(rows01, rows01));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * pitch), rows23);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * pitch), _mm_unpackhi_epi64(rows23, rows23));
}

// Sixteen alpha bytes into the top byte of sixteen texel words, rows 0-1 and 2-3.
inline void alphaWords(__m128i alpha, __m256i& alpha01, __m256i& alpha23) {
    alpha01 = _mm256_slli_epi32(_mm256_cvtepu8_epi32(alpha), 24);
    alpha23 = _mm256_slli_epi32(_mm256_cvtepu8_epi32(_mm_unpackhi_epi64(alpha, alpha)), 24);
}

inline void bc3(const uint8_t* block, uint8_t* out, size_t pitch) {
    uint32_t palette[4];
    colourPalette(colourTables(), block + 8, false, palette);
    __m256i alpha01;
    __m256i alpha23;
    alphaWords(rampTexels<false>(block), alpha01, alpha23);
    writeColours(block + 8, palette, _mm256_set1_epi32(0x00FFFFFF), alpha01, alpha23, out, pitch);
}

inline void bc2(const uint8_t* block, uint8_t* out, size_t pitch) {
    const ColourTables& t = colourTables();
    uint32_t palette[4];
    colourPalette(t, block + 8, false, palette);
    uint64_t nibbles;
    std::memcpy(&nibbles, block, 8);
    const uint64_t spread = 0x0F0F0F0F0F0F0F0Full;
    const __m128i indices =
        _mm_set_epi64x(int64_t(_pdep_u64(nibbles >> 32, spread)), int64_t(_pdep_u64(nibbles, spread)));
    const __m128i alpha = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.nibble)), indices);
    __m256i alpha01;
    __m256i alpha23;
    alphaWords(alpha, alpha01, alpha23);
    writeColours(block + 8, palette, _mm256_set1_epi32(0x00FFFFFF), alpha01, alpha23, out, pitch);
}

// The whole walk compiled for these instructions, the step inlined into it.
template <Format Destination, uint32_t BlockBytes, uint32_t TexelSize, auto Step>
[[gnu::flatten]] int32_t entry(SurfaceView source, SurfaceSpan destination) {
    return internal::decompressWithWalk<4, 4, BlockBytes, TexelBytes<TexelSize>, Step>(Destination, source,
                                                                                       destination);
}

} // namespace wide
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

bool hasWideSteps() {
    // The processor model is read here as well, in case this runs before the
    // run-time library's own start-up code has read it.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    }();
    return has;
}
#endif

// One member of the family: destination format, source block bytes, texel
// bytes and decode step, and the step's AVX2 form where there is one.
template <Format Destination, uint32_t BlockBytes, uint32_t TexelSize, auto Step, auto WideStep = nullptr>
struct Member {
    static int32_t entry(SurfaceView source, SurfaceSpan destination) {
#if defined(__x86_64__)
        if constexpr (WideStep != nullptr) {
            if (hasWideSteps()) {
                return wide::entry<Destination, BlockBytes, TexelSize, WideStep>(source, destination);
            }
        }
#endif
        return baseline(source, destination);
    }
    static int32_t baseline(SurfaceView source, SurfaceSpan destination) {
        return internal::decompressWithWalk<4, 4, BlockBytes, TexelBytes<TexelSize>, Step>(
            Destination, source, destination);
    }
};

#if defined(__x86_64__)
#define HOSTIMG_WIDE(step) , wide::step
#define HOSTIMG_BC6H_CHOSEN(isSigned) , halfStepChosen<isSigned>
#else
#define HOSTIMG_WIDE(step)
#define HOSTIMG_BC6H_CHOSEN(isSigned)
#endif

using Bc1Rgb = Member<Format::R8G8B8_UNORM, 8, 3, bc1Step<3>>;
using Bc1RgbSrgb = Member<Format::R8G8B8_SRGB, 8, 3, bc1Step<3>>;
using Bc1Rgba = Member<Format::R8G8B8A8_UNORM, 8, 4, bc1Step<4> HOSTIMG_WIDE(bc1Rgba)>;
using Bc1RgbaSrgb = Member<Format::R8G8B8A8_SRGB, 8, 4, bc1Step<4> HOSTIMG_WIDE(bc1Rgba)>;
using Bc2 = Member<Format::R8G8B8A8_UNORM, 16, 4, bc2Step HOSTIMG_WIDE(bc2)>;
using Bc2Srgb = Member<Format::R8G8B8A8_SRGB, 16, 4, bc2Step HOSTIMG_WIDE(bc2)>;
using Bc3 = Member<Format::R8G8B8A8_UNORM, 16, 4, bc3Step HOSTIMG_WIDE(bc3)>;
using Bc3Srgb = Member<Format::R8G8B8A8_SRGB, 16, 4, bc3Step HOSTIMG_WIDE(bc3)>;
using Bc4Unorm = Member<Format::R8_UNORM, 8, 1, bc4Step<false> HOSTIMG_WIDE(bc4<false>)>;
using Bc4Snorm = Member<Format::R8_SNORM, 8, 1, bc4Step<true> HOSTIMG_WIDE(bc4<true>)>;
using Bc5Unorm = Member<Format::R8G8_UNORM, 16, 2, bc5Step<false> HOSTIMG_WIDE(bc5<false>)>;
using Bc5Snorm = Member<Format::R8G8_SNORM, 16, 2, bc5Step<true> HOSTIMG_WIDE(bc5<true>)>;
using Bc6hUfloat = Member<Format::R16G16B16_SFLOAT, 16, 6, halfStep<false> HOSTIMG_BC6H_CHOSEN(false)>;
using Bc6hSfloat = Member<Format::R16G16B16_SFLOAT, 16, 6, halfStep<true> HOSTIMG_BC6H_CHOSEN(true)>;
using Bc7 = Member<Format::R8G8B8A8_UNORM, 16, 4, pixtype::decompressBc7BlockRgba8>;
using Bc7Srgb = Member<Format::R8G8B8A8_SRGB, 16, 4, pixtype::decompressBc7BlockRgba8>;

#undef HOSTIMG_WIDE
#undef HOSTIMG_BC6H_CHOSEN

// Indexed by format - BC1_RGB_UNORM_BLOCK, in format order.
constexpr std::array<internal::DecompressEntry, 16> kBcEntries{
    Bc1Rgb::entry,     Bc1RgbSrgb::entry, Bc1Rgba::entry,  Bc1RgbaSrgb::entry,
    Bc2::entry,        Bc2Srgb::entry,    Bc3::entry,      Bc3Srgb::entry,
    Bc4Unorm::entry,   Bc4Snorm::entry,   Bc5Unorm::entry, Bc5Snorm::entry,
    Bc6hUfloat::entry, Bc6hSfloat::entry, Bc7::entry,      Bc7Srgb::entry,
};
static_assert(uint32_t(Format::BC7_SRGB_BLOCK) - uint32_t(Format::BC1_RGB_UNORM_BLOCK) + 1 ==
              kBcEntries.size());

constexpr std::array<internal::DecompressEntry, 16> kBaselineEntries{
    Bc1Rgb::baseline,     Bc1RgbSrgb::baseline, Bc1Rgba::baseline,  Bc1RgbaSrgb::baseline,
    Bc2::baseline,        Bc2Srgb::baseline,    Bc3::baseline,      Bc3Srgb::baseline,
    Bc4Unorm::baseline,   Bc4Snorm::baseline,   Bc5Unorm::baseline, Bc5Snorm::baseline,
    Bc6hUfloat::baseline, Bc6hSfloat::baseline, Bc7::baseline,      Bc7Srgb::baseline,
};

} // namespace

internal::DecompressEntry internal::bcEntry(Format format) {
    const uint32_t index = uint32_t(format) - uint32_t(Format::BC1_RGB_UNORM_BLOCK);
    return index < kBcEntries.size() ? kBcEntries[index] : nullptr;
}

internal::DecompressEntry internal::bcBaselineEntry(Format format) {
    const uint32_t index = uint32_t(format) - uint32_t(Format::BC1_RGB_UNORM_BLOCK);
    return index < kBaselineEntries.size() ? kBaselineEntries[index] : nullptr;
}

} // namespace hostimg
