#include "pixtype/Bc7Decoder.h"

#include "pixtype/internal/BptcPartitions.h"

#include <bit>
#include <cstring>
#include <utility>

namespace pixtype {
namespace {

using internal::BptcBitReader;

struct Bc7Mode {
    uint8_t subsets;
    uint8_t partitionBits;
    uint8_t rotationBits;
    uint8_t indexSelectionBits;
    uint8_t colourBits;
    uint8_t alphaBits;     // 0: the mode has no alpha, which decodes as 255
    uint8_t endpointPBits; // one p-bit per endpoint
    uint8_t sharedPBits;   // one p-bit per subset, shared by its two endpoints
    uint8_t indexBits;
    uint8_t secondaryIndexBits; // 0: alpha uses the primary indices
};

constexpr Bc7Mode bc7Modes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0},
    {3, 6, 0, 0, 5, 0, 0, 0, 2, 0}, {2, 6, 0, 0, 7, 0, 1, 0, 2, 0},
    {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

// The float nearest 1/255; 255 * k rounds to exactly 1.0f.
constexpr float k255 = 1.0f / 255.0f;

const int* weightTable(int bits)
{
    return bits == 2 ? internal::bptcWeights2 : bits == 3 ? internal::bptcWeights3 : internal::bptcWeights4;
}

// Widens a component of `bits` bits (p-bit included) to 8 bits by replicating
// its high bits into the low ones.
int unquantize(int value, int bits)
{
    value <<= 8 - bits;
    return value | (value >> bits);
}

int subsetOf(const Bc7Mode& mode, int partition, int texel)
{
    if (mode.subsets == 2) {
        return (internal::bptcPartitions2[partition] >> texel) & 1;
    }
    if (mode.subsets == 3) {
        return (internal::bptcPartitions3[partition] >> (2 * texel)) & 3;
    }
    return 0;
}

// Bit t set when texel t is an anchor of the shape: its index is stored with
// one bit less.
uint32_t anchorMask(const Bc7Mode& mode, int partition)
{
    uint32_t mask = 1;
    if (mode.subsets == 2) {
        mask |= uint32_t{1} << internal::bptcAnchor2[partition];
    } else if (mode.subsets == 3) {
        mask |= uint32_t{1} << internal::bptcAnchor3First[partition];
        mask |= uint32_t{1} << internal::bptcAnchor3Second[partition];
    }
    return mask;
}

// Reads the endpoint fields (all reds, then greens, blues, alphas), the
// p-bits, and widens every component to 8 bits. endpoints[2s] and [2s + 1]
// are the two endpoints of subset s.
void readEndpoints(BptcBitReader& bits, const Bc7Mode& mode, uint8_t endpoints[6][4])
{
    const int count = 2 * mode.subsets;
    int raw[6][4] = {};
    for (int channel = 0; channel < 4; ++channel) {
        const int width = channel < 3 ? mode.colourBits : mode.alphaBits;
        for (int e = 0; e < count; ++e) {
            raw[e][channel] = static_cast<int>(bits.read(width));
        }
    }
    int pBits[6] = {};
    if (mode.endpointPBits != 0) {
        for (int e = 0; e < count; ++e) {
            pBits[e] = static_cast<int>(bits.read(1));
        }
    } else if (mode.sharedPBits != 0) {
        for (int s = 0; s < mode.subsets; ++s) {
            pBits[2 * s] = pBits[2 * s + 1] = static_cast<int>(bits.read(1));
        }
    }
    const bool hasPBit = mode.endpointPBits != 0 || mode.sharedPBits != 0;
    for (int e = 0; e < count; ++e) {
        for (int channel = 0; channel < 4; ++channel) {
            const int width = channel < 3 ? mode.colourBits : mode.alphaBits;
            if (width == 0) {
                endpoints[e][channel] = 255;
                continue;
            }
            int value = raw[e][channel];
            int precision = width;
            if (hasPBit) {
                value = (value << 1) | pBits[e];
                ++precision;
            }
            endpoints[e][channel] = static_cast<uint8_t>(unquantize(value, precision));
        }
    }
}

// Reads 16 indices of `indexBits` bits, one bit less at the anchor texels
// (texel 0 alone for the secondary set; `anchors` as anchorMask). Every index set of every mode fits
// in 64 bits, so the set is peeked once and split.
void readIndices(BptcBitReader& bits, uint32_t anchors, int indexBits, uint8_t indices[16])
{
    uint64_t field = bits.peek64();
    int total = 0;
    for (int texel = 0; texel < 16; ++texel) {
        const int width = indexBits - static_cast<int>((anchors >> texel) & 1);
        indices[texel] = static_cast<uint8_t>(field & ((uint64_t{1} << width) - 1));
        field >>= width;
        total += width;
    }
    bits.skip(total);
}

int interpolate(int e0, int e1, int weight) { return (e0 * (64 - weight) + e1 * weight + 32) >> 6; }

// Colours (R | G << 8 | B << 16) of every subset for every colour index, and
// alphas for every alpha index: built once per block, looked up per texel.
struct Palettes {
    uint32_t colour[3][16];
    uint8_t alpha[3][16];
};

void buildPalettes(const Bc7Mode& mode, const uint8_t endpoints[6][4], int colourBits, int alphaBits, Palettes& p)
{
    const int* colourWeights = weightTable(colourBits);
    const int* alphaWeights = weightTable(alphaBits);
    for (int s = 0; s < mode.subsets; ++s) {
        const uint8_t* e0 = endpoints[2 * s];
        const uint8_t* e1 = endpoints[2 * s + 1];
        for (int i = 0; i < (1 << colourBits); ++i) {
            const int w = colourWeights[i];
            p.colour[s][i] = static_cast<uint32_t>(interpolate(e0[0], e1[0], w)) |
                             static_cast<uint32_t>(interpolate(e0[1], e1[1], w)) << 8 |
                             static_cast<uint32_t>(interpolate(e0[2], e1[2], w)) << 16;
        }
        for (int i = 0; i < (1 << alphaBits); ++i) {
            p.alpha[s][i] = static_cast<uint8_t>(interpolate(e0[3], e1[3], alphaWeights[i]));
        }
    }
}

// Sixteen texels as R | G << 8 | B << 16 | A << 24, row-major.
void decodeMode(const uint8_t* block, int modeNumber, uint32_t texels[16])
{
    const Bc7Mode& mode = bc7Modes[modeNumber];
    BptcBitReader bits(block);
    bits.read(modeNumber + 1);
    const int partition = static_cast<int>(bits.read(mode.partitionBits));
    const int rotation = static_cast<int>(bits.read(mode.rotationBits));
    const bool indexSelection = bits.read(mode.indexSelectionBits) != 0;

    uint8_t endpoints[6][4];
    readEndpoints(bits, mode, endpoints);

    uint8_t primary[16];
    uint8_t secondary[16];
    readIndices(bits, anchorMask(mode, partition), mode.indexBits, primary);
    const uint8_t* colourIndices = primary;
    const uint8_t* alphaIndices = primary;
    int colourBits = mode.indexBits;
    int alphaBits = mode.indexBits;
    if (mode.secondaryIndexBits != 0) {
        readIndices(bits, 1, mode.secondaryIndexBits, secondary);
        alphaIndices = secondary;
        alphaBits = mode.secondaryIndexBits;
        if (indexSelection) {
            std::swap(colourIndices, alphaIndices);
            std::swap(colourBits, alphaBits);
        }
    }
    Palettes palettes;
    buildPalettes(mode, endpoints, colourBits, alphaBits, palettes);

    for (int texel = 0; texel < 16; ++texel) {
        const int subset = subsetOf(mode, partition, texel);
        texels[texel] = palettes.colour[subset][colourIndices[texel]] |
                        static_cast<uint32_t>(palettes.alpha[subset][alphaIndices[texel]]) << 24;
    }
    // The rotation swaps alpha with red, green or blue after interpolation.
    if (rotation != 0) {
        const int shift = 8 * (rotation - 1);
        for (int texel = 0; texel < 16; ++texel) {
            const uint32_t t = texels[texel];
            const uint32_t alpha = t >> 24;
            const uint32_t other = (t >> shift) & 0xFF;
            texels[texel] = (t & ~((uint32_t{0xFF} << shift) | 0xFF000000u)) | (alpha << shift) | (other << 24);
        }
    }
}

void decodeTexels(const uint8_t* block, uint32_t texels[16])
{
    if (block[0] == 0) {
        for (int i = 0; i < 16; ++i) {
            texels[i] = 0;
        }
        return;
    }
    decodeMode(block, std::countr_zero(block[0]), texels);
}

} // namespace

void decompressBc7Block(const uint8_t* block, float* out)
{
    static_assert(std::endian::native == std::endian::little);
    uint32_t texels[16];
    decodeTexels(block, texels);
    // The texel words' bytes are R, G, B, A in output order: one flat loop
    // that the compiler vectorises.
    uint8_t bytes[64];
    std::memcpy(bytes, texels, sizeof(bytes));
    for (int i = 0; i < 64; ++i) {
        out[i] = static_cast<float>(bytes[i]) * k255;
    }
}

void decompressBc7BlockRgba8(const uint8_t* block, uint8_t* out, size_t pitch)
{
    // Texel words hold R in their low byte: little-endian hosts only.
    static_assert(std::endian::native == std::endian::little);
    uint32_t texels[16];
    decodeTexels(block, texels);
    for (int row = 0; row < 4; ++row) {
        std::memcpy(out + row * pitch, texels + 4 * row, 16);
    }
}

} // namespace pixtype
