#pragma once

// A writable surface of uncompressed texels: the destination into which the
// CPU texture library decompresses whole ETC2 and EAC surfaces. Rows follow
// one another without gaps; the decoders write only the first slice.

#include <cstdint>

namespace pixtype {

struct TexelSurface {
    uint8_t* data = nullptr;
    uint64_t byteSize = 0; // bytes writable at data
    uint32_t width = 0;    // in texels
    uint32_t height = 0;
    uint32_t depth = 0;
};

} // namespace pixtype
