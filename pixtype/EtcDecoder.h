#pragma once

// Decoders of the ETC2 and EAC block formats (Khronos Data Format
// Specification, "ETC2" chapter; OpenGL ES 3.0): ETC2 RGB8, RGB8 with
// punch-through alpha, RGBA8, and EAC R11 / RG11 unsigned and signed.
//
// Per-block decoders write 16 texels of floats, row-major (texel (x, y) is
// element 4*y + x). The core decoders write into a strided destination and
// skip texels outside a clip rectangle, so surfaces whose size is not a
// multiple of 4 are never overrun. Every bit pattern decodes; nothing
// allocates; all functions are pure and may run on any number of threads.

#include "pixtype/TexelSurface.h"

#include <cstdint>

namespace pixtype {

struct BlockSurface;

void decompressEtc2Rgb8Block(const uint8_t* block, float* out);   // 8 bytes -> R, G, B
void decompressEtc2Rgb8A1Block(const uint8_t* block, float* out); // 8 bytes -> R, G, B, A
void decompressEtc2Rgba8Block(const uint8_t* block, float* out);  // 16 bytes -> R, G, B, A
void decompressEacR11UnormBlock(const uint8_t* block, float* out);  // 8 bytes -> R in [0, 1]
void decompressEacR11SnormBlock(const uint8_t* block, float* out);  // 8 bytes -> R in [-1, 1]
void decompressEacRg11UnormBlock(const uint8_t* block, float* out); // 16 bytes -> R, G in [0, 1]
void decompressEacRg11SnormBlock(const uint8_t* block, float* out); // 16 bytes -> R, G in [-1, 1]

// Whole first slice of ETC2 RGB8 blocks into 3-byte texels (row pitch
// 3 * destination width), clipped to the destination's extent. Returns false
// and writes nothing unless the source holds width * height blocks that cover
// the destination and the destination holds width * height texels.
bool decompressEtc2Rgb8Image(const BlockSurface& source, const TexelSurface& destination);
// As above for ETC2 RGB8A1 blocks into 4-byte texels R, G, B, A.
bool decompressEtc2Rgb8A1Image(const BlockSurface& source, const TexelSurface& destination);

// Kinds of decompressEtcImage: the even EAC kinds are signed.
enum EtcImageKind : int32_t {
    EacR11Snorm = 0,   // 8-byte blocks into one 16-bit snorm element
    EacR11Unorm = 1,   // 8-byte blocks into one 16-bit unorm element
    EacRg11Snorm = 2,  // 16-byte blocks into two 16-bit snorm elements
    EacRg11Unorm = 3,  // 16-byte blocks into two 16-bit unorm elements
    Etc2Rgb8 = 4,      // 8-byte blocks into R, G, B, A bytes, alpha 255
    Etc2Rgb8A1 = 5,    // 8-byte blocks with punch-through into R, G, B, A bytes
    Etc2Rgba8 = 6,     // 16-byte blocks (EAC alpha, ETC2 colour) into R, G, B, A bytes
};

// Decodes ceil(width / 4) x ceil(height / 4) blocks, row-major, block (bx, by)
// landing at destination + 4*by*rowPitch + 4*bx*texelBytes (computed in 64
// bits), texels outside clipWidth x clipHeight dropped. EAC results become
// 16-bit elements by bit replication (unorm) or sign and magnitude (snorm).
// Returns false, writing nothing, for a kind outside 0 to 6, a texelBytes
// other than the kind's (2 for R11, 4 otherwise) or a negative size or pitch.
bool decompressEtcImage(const uint8_t* blocks, uint8_t* destination, int32_t width, int32_t height,
                        int32_t clipWidth, int32_t clipHeight, int32_t rowPitch, int32_t texelBytes,
                        int32_t kind);

// Decodes one ETC2 colour block into 4-byte texels R, G, B, A; texel
// (col, row) goes to destination + row * rowPitch + col * 4 when
// x + col < width and y + row < height. alpha holds the 16 alphas row-major.
void decodeEtc2ColorBlock(const uint8_t* block, uint8_t* destination, int32_t x, int32_t y, int32_t width,
                          int32_t height, int32_t rowPitch, const uint8_t alpha[16], bool punchThrough);

// Decodes one EAC block per channel (1 or 2) into 11-bit results, channels
// interleaved: channel k of texel (col, row) is element channelCount * col + k
// of the row starting at destination + row * rowPitch bytes. Unsigned results
// are 0..2047, signed ones -1023..1023; clipped as decodeEtc2ColorBlock.
// Any other channel count writes nothing.
void decodeEacBlock(const uint8_t* const blocks[], int32_t* destination, int32_t channelCount, int32_t x, int32_t y,
                    int32_t width, int32_t height, int32_t rowPitch, bool isSigned);

// The EAC modifier of texel (col, row): the entry of the block's table row
// (byte 1, bits 0-3) selected by the texel's 3-bit index.
int32_t eacModifier(const uint8_t* block, int32_t col, int32_t row);

} // namespace pixtype
