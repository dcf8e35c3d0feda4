/*
 * Turns sample statuses into text and format values into new samplers: values from 135 below
 * kFormatCount go to the compressed creator, and every other value to the uncompressed one.
 */
#include "pixtype/BlockSampler.h"

#include "pixtype/internal/SamplerCreators.h"

#include <array>

namespace pixtype {
namespace {

constexpr std::array<std::string_view, 6> kSampleStatusMessages = {
    "ok",
    "data too small for the surface's blocks",
    "output too small for one block",
    "depth and stencil formats cannot be sampled",
    "format not supported",
    "block out of range",
};
// Adding a status without its message here stops compilation.
static_assert(kSampleStatusMessages.size() == size_t(SampleStatus::BlockOutOfRange) + 1);

} // namespace

std::string_view sampleStatusMessage(SampleStatus status) {
    const auto index = size_t(status);
    // A value outside the enum's named statuses yields the fallback text instead of indexing past
    // the table.
    return index < kSampleStatusMessages.size() ? kSampleStatusMessages[index] : "unknown sample status";
}

std::unique_ptr<internal::BaseBlockSampler> createBlockSampler(Format format) {
    const uint32_t value = uint32_t(format);
    if (value >= 135 && value < kFormatCount) {
        return internal::createCompressedSampler(value);
    }
    // A value at or above kFormatCount, such as 300, becomes 0 and gets the undefined format's
    // sampler.
    return internal::createUncompressedSampler(value < kFormatCount ? value : 0);
}

} // namespace pixtype
