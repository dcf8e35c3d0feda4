#pragma once
// The sRGB twin of a pixel format, for readers whose file declares the sRGB
// colour space.

#include "pixtype/FormatInfo.h"

#include <optional>

namespace pixtype {

// Both members of each UNORM/sRGB pair give the sRGB member; every other
// format gives no value.
std::optional<Format> toSrgbFormat(Format format);

} // namespace pixtype
