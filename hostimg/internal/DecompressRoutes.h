#pragma once
// The per-format entry points of the four codec families, as the dispatcher
// finds them. Each family file holds one instance per compressed format of
// its range and hands out its address here.

#include "hostimg/SurfaceView.h"
#include "pixtype/FormatInfo.h"

#include <cstdint>

namespace hostimg::internal {

// (source view, trusted to have the route's format; destination) -> DecompressResult.
using DecompressEntry = int32_t (*)(SurfaceView source, SurfaceSpan destination);

// The entry point of a format of the family, or null for any other format.
DecompressEntry bcEntry(pixtype::Format format);    // 135-150
// The BC entry point without the steps chosen for the processor (AVX2), as
// any x86-64 runs it; the same results as bcEntry, for tests.
DecompressEntry bcBaselineEntry(pixtype::Format format);
DecompressEntry etcEntry(pixtype::Format format);   // 151-160
DecompressEntry astcEntry(pixtype::Format format);  // 161-188
DecompressEntry pvrtcEntry(pixtype::Format format); // 189-196

} // namespace hostimg::internal
