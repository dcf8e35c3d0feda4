#pragma once
// The names the converter tool takes on its command line: formats (the DXGI
// enumerator name without its prefix), filters and feature levels.

#include <cstdint>

namespace directxtex {

// The name of the 75 DXGI values the tool takes; null for every other value.
const char* dxgiFormatArgument(uint32_t dxgiFormat);

// "POINT" ... "TRIANGLE_DITHER_DIFFUSION" for 0-17; null otherwise.
const char* filterArgument(int32_t filter);

// "9.1" ... "12.1" for 0-8; null otherwise.
const char* featureLevelArgument(int32_t featureLevel);

} // namespace directxtex
