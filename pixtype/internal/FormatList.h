/*
 * Each row hands a format name, a layout from the FormatDescriptor.h builders and a Kind to the
 * macro X; kDescriptors expands it with PIXTYPE_DESCRIPTOR, so a row's position in the list is its
 * Format value. The helper macros only repeat one layout under several kinds, joining names with
 * ##. Inserting, removing or reordering a row shifts every later value, and the value ranges in
 * apiSupportOf would have to move with it. PVRTC rows pass a block width of 8 for 2BPP and 4 for
 * 4BPP, both with 8-byte blocks.
 */
#pragma once
// The one compact description of the 197 pixel formats, in enumeration order.
// Each row is X(name, layout, kind): the layout (constexpr helpers of
// FormatDescriptor.h) says how the texel or block is stored, the kind how its
// channels read. Everything else in the FormatInfo table is derived from these
// two facts and the value itself, so enumeration, table, samplers and writers
// cannot drift apart. Values 0-188 follow the Vulkan core format order with
// A4R4G4B4 (4), A8 (17) and the two B8G8R8X8 (53, 54) inserted; 189-196 are
// the IMG PVRTC formats.

// Seven formats with one layout: UNORM, SNORM, USCALED, SSCALED, UINT, SINT, SRGB.
#define PIXTYPE_SEVEN_KINDS(X, prefix, layout)                                                          \
    X(prefix##_UNORM, layout, Unorm)                                                                   \
    X(prefix##_SNORM, layout, Snorm)                                                                   \
    X(prefix##_USCALED, layout, Uscaled)                                                               \
    X(prefix##_SSCALED, layout, Sscaled)                                                               \
    X(prefix##_UINT, layout, Uint)                                                                     \
    X(prefix##_SINT, layout, Sint)                                                                     \
    X(prefix##_SRGB, layout, Srgb)

// The 16-bit channel formats: the first six kinds, then SFLOAT.
#define PIXTYPE_SIXTEEN_BIT_KINDS(X, prefix, layout)                                                   \
    X(prefix##_UNORM, layout, Unorm)                                                                   \
    X(prefix##_SNORM, layout, Snorm)                                                                   \
    X(prefix##_USCALED, layout, Uscaled)                                                               \
    X(prefix##_SSCALED, layout, Sscaled)                                                               \
    X(prefix##_UINT, layout, Uint)                                                                     \
    X(prefix##_SINT, layout, Sint)                                                                     \
    X(prefix##_SFLOAT, layout, Sfloat)

// The 32- and 64-bit channel formats: UINT, SINT, SFLOAT.
#define PIXTYPE_WIDE_KINDS(X, prefix, layout)                                                          \
    X(prefix##_UINT, layout, Uint)                                                                     \
    X(prefix##_SINT, layout, Sint)                                                                     \
    X(prefix##_SFLOAT, layout, Sfloat)

// The six kinds of a 32-bit packed layout with the _PACK32 suffix (no SRGB).
#define PIXTYPE_PACK32_SIX_KINDS(X, prefix, layout)                                                    \
    X(prefix##_UNORM_PACK32, layout, Unorm)                                                            \
    X(prefix##_SNORM_PACK32, layout, Snorm)                                                            \
    X(prefix##_USCALED_PACK32, layout, Uscaled)                                                        \
    X(prefix##_SSCALED_PACK32, layout, Sscaled)                                                        \
    X(prefix##_UINT_PACK32, layout, Uint)                                                              \
    X(prefix##_SINT_PACK32, layout, Sint)

// A block-compressed UNORM/SRGB pair.
#define PIXTYPE_SRGB_PAIR(X, unormName, srgbName, unormLayout, srgbLayout)                             \
    X(unormName, unormLayout, Unorm)                                                                   \
    X(srgbName, srgbLayout, Srgb)

// w and h are plain integers pasted into the name and passed to astc(); each pair adds a UNORM
// row, then an SRGB row at the next value. Example: PIXTYPE_ASTC_PAIR(X, 6, 5) gives
// ASTC_6x5_UNORM_BLOCK and ASTC_6x5_SRGB_BLOCK, both with 6 by 5 texel blocks of 16 bytes.
#define PIXTYPE_ASTC_PAIR(X, w, h)                                                                     \
    X(ASTC_##w##x##h##_UNORM_BLOCK, astc(w, h, false), Unorm)                                          \
    X(ASTC_##w##x##h##_SRGB_BLOCK, astc(w, h, true), Srgb)

// Packed fields are (bits, lowest bit) in the texel read as one little-endian
// word, red, green, blue, alpha; elements are positions of equal-sized elements.
#define PIXTYPE_FORMAT_LIST(X)                                                                         \
    X(UNDEFINED, undefinedLayout(), None)                                                              \
    X(R4G4_UNORM_PACK8, packed(1, f(4, 4), f(4, 0), none(), none()), Unorm)                            \
    X(R4G4B4A4_UNORM_PACK16, packed(2, f(4, 12), f(4, 8), f(4, 4), f(4, 0)), Unorm)                    \
    X(B4G4R4A4_UNORM_PACK16, packed(2, f(4, 4), f(4, 8), f(4, 12), f(4, 0)), Unorm)                    \
    X(A4R4G4B4_UNORM_PACK16, packed(2, f(4, 8), f(4, 4), f(4, 0), f(4, 12)), Unorm)                    \
    X(R5G6B5_UNORM_PACK16, packed(2, f(5, 11), f(6, 5), f(5, 0), none()), Unorm)                       \
    X(B5G6R5_UNORM_PACK16, packed(2, f(5, 0), f(6, 5), f(5, 11), none()), Unorm)                       \
    X(R5G5B5A1_UNORM_PACK16, packed(2, f(5, 11), f(5, 6), f(5, 1), f(1, 0)), Unorm)                    \
    X(B5G5R5A1_UNORM_PACK16, packed(2, f(5, 1), f(5, 6), f(5, 11), f(1, 0)), Unorm)                    \
    X(A1R5G5B5_UNORM_PACK16, packed(2, f(5, 10), f(5, 5), f(5, 0), f(1, 15)), Unorm)                   \
    PIXTYPE_SEVEN_KINDS(X, R8, elements(8, 1, 0, -1, -1, -1))                                           \
    X(A8_UNORM, elements(8, 1, -1, -1, -1, 0), Unorm)                                                  \
    PIXTYPE_SEVEN_KINDS(X, R8G8, elements(8, 2, 0, 1, -1, -1))                                          \
    PIXTYPE_SEVEN_KINDS(X, R8G8B8, elements(8, 3, 0, 1, 2, -1))                                         \
    PIXTYPE_SEVEN_KINDS(X, B8G8R8, elements(8, 3, 2, 1, 0, -1))                                         \
    PIXTYPE_SEVEN_KINDS(X, R8G8B8A8, elements(8, 4, 0, 1, 2, 3))                                        \
    PIXTYPE_SEVEN_KINDS(X, B8G8R8A8, elements(8, 4, 2, 1, 0, 3))                                        \
    X(B8G8R8X8_UNORM, elements(8, 4, 2, 1, 0, -1), Unorm)                                              \
    X(B8G8R8X8_SRGB, elements(8, 4, 2, 1, 0, -1), Srgb)                                                \
    X(A8B8G8R8_UNORM_PACK32, packed(4, f(8, 0), f(8, 8), f(8, 16), f(8, 24)), Unorm)                   \
    X(A8B8G8R8_SNORM_PACK32, packed(4, f(8, 0), f(8, 8), f(8, 16), f(8, 24)), Snorm)                   \
    X(A8B8G8R8_USCALED_PACK32, packed(4, f(8, 0), f(8, 8), f(8, 16), f(8, 24)), Uscaled)               \
    X(A8B8G8R8_SSCALED_PACK32, packed(4, f(8, 0), f(8, 8), f(8, 16), f(8, 24)), Sscaled)               \
    X(A8B8G8R8_UINT_PACK32, packed(4, f(8, 0), f(8, 8), f(8, 16), f(8, 24)), Uint)                     \
    X(A8B8G8R8_SINT_PACK32, packed(4, f(8, 0), f(8, 8), f(8, 16), f(8, 24)), Sint)                     \
    X(A8B8G8R8_SRGB_PACK32, packed(4, f(8, 0), f(8, 8), f(8, 16), f(8, 24)), Srgb)                     \
    PIXTYPE_PACK32_SIX_KINDS(X, A2R10G10B10, packed(4, f(10, 20), f(10, 10), f(10, 0), f(2, 30)))       \
    PIXTYPE_PACK32_SIX_KINDS(X, A2B10G10R10, packed(4, f(10, 0), f(10, 10), f(10, 20), f(2, 30)))       \
    PIXTYPE_SIXTEEN_BIT_KINDS(X, R16, elements(16, 1, 0, -1, -1, -1))                                   \
    PIXTYPE_SIXTEEN_BIT_KINDS(X, R16G16, elements(16, 2, 0, 1, -1, -1))                                 \
    PIXTYPE_SIXTEEN_BIT_KINDS(X, R16G16B16, elements(16, 3, 0, 1, 2, -1))                               \
    PIXTYPE_SIXTEEN_BIT_KINDS(X, R16G16B16A16, elements(16, 4, 0, 1, 2, 3))                             \
    PIXTYPE_WIDE_KINDS(X, R32, elements(32, 1, 0, -1, -1, -1))                                          \
    PIXTYPE_WIDE_KINDS(X, R32G32, elements(32, 2, 0, 1, -1, -1))                                        \
    PIXTYPE_WIDE_KINDS(X, R32G32B32, elements(32, 3, 0, 1, 2, -1))                                      \
    PIXTYPE_WIDE_KINDS(X, R32G32B32A32, elements(32, 4, 0, 1, 2, 3))                                    \
    PIXTYPE_WIDE_KINDS(X, R64, elements(64, 1, 0, -1, -1, -1))                                          \
    PIXTYPE_WIDE_KINDS(X, R64G64, elements(64, 2, 0, 1, -1, -1))                                        \
    PIXTYPE_WIDE_KINDS(X, R64G64B64, elements(64, 3, 0, 1, 2, -1))                                      \
    PIXTYPE_WIDE_KINDS(X, R64G64B64A64, elements(64, 4, 0, 1, 2, 3))                                    \
    X(B10G11R11_UFLOAT_PACK32, packedFloat(f(11, 0), f(11, 11), f(10, 22)), Ufloat)                    \
    X(E5B9G9R9_UFLOAT_PACK32, packedFloat(f(9, 0), f(9, 9), f(9, 18)), Ufloat)                         \
    X(D16_UNORM, depthStencil(2, true, false, false), Unorm)                                           \
    X(X8_D24_UNORM_PACK32, depthStencil(4, true, false, true), Unorm)                                  \
    X(D32_SFLOAT, depthStencil(4, true, false, false), Sfloat)                                         \
    X(S8_UINT, depthStencil(1, false, true, false), Uint)                                              \
    X(D16_UNORM_S8_UINT, depthStencil(4, true, true, false), Unorm)                                    \
    X(D24_UNORM_S8_UINT, depthStencil(4, true, true, false), Unorm)                                    \
    X(D32_SFLOAT_S8_UINT, depthStencil(8, true, true, false), Sfloat)                                  \
    PIXTYPE_SRGB_PAIR(X, BC1_RGB_UNORM_BLOCK, BC1_RGB_SRGB_BLOCK,                                      \
                      bc(8, kRgb, R8G8B8_UNORM, R8G8B8A8_UNORM), bc(8, kRgb, R8G8B8_SRGB, R8G8B8A8_SRGB)) \
    PIXTYPE_SRGB_PAIR(X, BC1_RGBA_UNORM_BLOCK, BC1_RGBA_SRGB_BLOCK, bc(8, kRgba, R8G8B8A8_UNORM),      \
                      bc(8, kRgba, R8G8B8A8_SRGB))                                                     \
    PIXTYPE_SRGB_PAIR(X, BC2_UNORM_BLOCK, BC2_SRGB_BLOCK, bc(16, kRgba, R8G8B8A8_UNORM),               \
                      bc(16, kRgba, R8G8B8A8_SRGB))                                                    \
    PIXTYPE_SRGB_PAIR(X, BC3_UNORM_BLOCK, BC3_SRGB_BLOCK, bc(16, kRgba, R8G8B8A8_UNORM),               \
                      bc(16, kRgba, R8G8B8A8_SRGB))                                                    \
    X(BC4_UNORM_BLOCK, bc(8, kR, R8_UNORM), Unorm)                                                     \
    X(BC4_SNORM_BLOCK, bc(8, kR, R8_SNORM), Snorm)                                                     \
    X(BC5_UNORM_BLOCK, bc(16, kRg, R8G8_UNORM), Unorm)                                                 \
    X(BC5_SNORM_BLOCK, bc(16, kRg, R8G8_SNORM), Snorm)                                                 \
    X(BC6H_UFLOAT_BLOCK, bc(16, kRgb, R16G16B16_SFLOAT, R16G16B16A16_SFLOAT), Ufloat)                 \
    X(BC6H_SFLOAT_BLOCK, bc(16, kRgb, R16G16B16_SFLOAT, R16G16B16A16_SFLOAT), Sfloat)                 \
    PIXTYPE_SRGB_PAIR(X, BC7_UNORM_BLOCK, BC7_SRGB_BLOCK, bc(16, kRgba, R8G8B8A8_UNORM),               \
                      bc(16, kRgba, R8G8B8A8_SRGB))                                                    \
    PIXTYPE_SRGB_PAIR(X, ETC2_R8G8B8_UNORM_BLOCK, ETC2_R8G8B8_SRGB_BLOCK,                              \
                      etc2(8, kRgb, R8G8B8_UNORM, R8G8B8A8_UNORM), etc2(8, kRgb, R8G8B8_SRGB, R8G8B8A8_SRGB)) \
    PIXTYPE_SRGB_PAIR(X, ETC2_R8G8B8A1_UNORM_BLOCK, ETC2_R8G8B8A1_SRGB_BLOCK,                          \
                      etc2(8, kRgba, R8G8B8A8_UNORM), etc2(8, kRgba, R8G8B8A8_SRGB))                   \
    PIXTYPE_SRGB_PAIR(X, ETC2_R8G8B8A8_UNORM_BLOCK, ETC2_R8G8B8A8_SRGB_BLOCK,                          \
                      etc2(16, kRgba, R8G8B8A8_UNORM), etc2(16, kRgba, R8G8B8A8_SRGB))                 \
    X(EAC_R11_UNORM_BLOCK, eac(8, kR, R16_UNORM), Unorm)                                               \
    X(EAC_R11_SNORM_BLOCK, eac(8, kR, R16_SNORM), Snorm)                                               \
    X(EAC_R11G11_UNORM_BLOCK, eac(16, kRg, R16G16_UNORM), Unorm)                                       \
    X(EAC_R11G11_SNORM_BLOCK, eac(16, kRg, R16G16_SNORM), Snorm)                                       \
    PIXTYPE_ASTC_PAIR(X, 4, 4)                                                                         \
    PIXTYPE_ASTC_PAIR(X, 5, 4)                                                                         \
    PIXTYPE_ASTC_PAIR(X, 5, 5)                                                                         \
    PIXTYPE_ASTC_PAIR(X, 6, 5)                                                                         \
    PIXTYPE_ASTC_PAIR(X, 6, 6)                                                                         \
    PIXTYPE_ASTC_PAIR(X, 8, 5)                                                                         \
    PIXTYPE_ASTC_PAIR(X, 8, 6)                                                                         \
    PIXTYPE_ASTC_PAIR(X, 8, 8)                                                                         \
    PIXTYPE_ASTC_PAIR(X, 10, 5)                                                                        \
    PIXTYPE_ASTC_PAIR(X, 10, 6)                                                                        \
    PIXTYPE_ASTC_PAIR(X, 10, 8)                                                                        \
    PIXTYPE_ASTC_PAIR(X, 10, 10)                                                                       \
    PIXTYPE_ASTC_PAIR(X, 12, 10)                                                                       \
    PIXTYPE_ASTC_PAIR(X, 12, 12)                                                                       \
    X(PVRTC1_2BPP_UNORM_BLOCK_IMG, pvrtc(8, R8G8B8A8_UNORM), Unorm)                                    \
    X(PVRTC1_4BPP_UNORM_BLOCK_IMG, pvrtc(4, R8G8B8A8_UNORM), Unorm)                                    \
    X(PVRTC2_2BPP_UNORM_BLOCK_IMG, pvrtc(8, R8G8B8A8_UNORM), Unorm)                                    \
    X(PVRTC2_4BPP_UNORM_BLOCK_IMG, pvrtc(4, R8G8B8A8_UNORM), Unorm)                                    \
    X(PVRTC1_2BPP_SRGB_BLOCK_IMG, pvrtc(8, R8G8B8A8_SRGB), Srgb)                                       \
    X(PVRTC1_4BPP_SRGB_BLOCK_IMG, pvrtc(4, R8G8B8A8_SRGB), Srgb)                                       \
    X(PVRTC2_2BPP_SRGB_BLOCK_IMG, pvrtc(8, R8G8B8A8_SRGB), Srgb)                                       \
    X(PVRTC2_4BPP_SRGB_BLOCK_IMG, pvrtc(4, R8G8B8A8_SRGB), Srgb)
