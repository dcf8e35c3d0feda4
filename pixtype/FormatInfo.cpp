/*
 * Returns a format's record by its 32-bit value; values from kFormatCount up give the default
 * record.
 */
#include "pixtype/FormatInfo.h"

#include "pixtype/internal/FormatDescriptor.h"

namespace pixtype {

const FormatInfo& pixelFormatInfo(Format format) {
    static constexpr FormatInfo kDefault{};
    const uint32_t value = uint32_t(format);
    return value < kFormatCount ? internal::kFormatTable[value] : kDefault;
}

} // namespace pixtype
