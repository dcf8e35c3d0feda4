#pragma once
// Limiting integer colour values to the byte range, shared by the ASTC and
// ETC decoders.

#include <algorithm>
#include <cstdint>

namespace pixtype::internal {

inline int32_t clamp255(int32_t v) { return std::clamp(v, 0, 255); }

} // namespace pixtype::internal
