#pragma once
// Block samplers: read one block of a surface of a given format and deliver its
// texels as WideSamples, or as bytes in a narrow (the format's own channels) or
// wide (always four channels) layout. One stateless class per format value;
// a sampler may be shared between threads.

#include "pixtype/FormatInfo.h"
#include "pixtype/WideSample.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace pixtype {

// A surface as blocks: width, height and depth count blocks, which lie row by
// row, slice by slice, blockByteSize bytes each, without gaps.
struct BlockSurface {
    const uint8_t* data = nullptr;
    uint64_t byteSize = 0; // bytes readable at data
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
};

// One block; its linear index is z * (width * height) + y * width + x, the two
// products in 32-bit arithmetic, the sum in 64 bits. Only the index is checked
// against the data: (width, 0, 0) reads the first block of the second row.
struct BlockCoord {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t z = 0;
};

enum class SampleStatus : uint32_t {
    Ok = 0,
    DataTooSmall = 1,             // byteSize < width * height * depth * blockByteSize
    OutputTooSmall = 2,           // the caller's span is shorter than one block's output
    DepthStencilNotSupported = 3, // formats 128-134
    FormatNotSupported = 4,       // the undefined format, and formats without a decoder
    BlockOutOfRange = 5,          // the index names no whole block inside the data
};

std::string_view sampleStatusMessage(SampleStatus status);

namespace internal {

// The ten operations, in this slot order. Checks run in the order DataTooSmall,
// OutputTooSmall, BlockOutOfRange; after a failure nothing is written to the
// caller's span or vector (sampleNarrow and sampleWide still return their
// zero-filled full-length vector, sample an empty one).
class BaseBlockSampler {
public:
    virtual ~BaseBlockSampler() = default;
    virtual const Extent3D& blockExtent() const = 0;
    virtual uint32_t blockTexelCount() const = 0;
    virtual std::vector<WideSample> sample(const BlockSurface& surface, const BlockCoord& coord,
                                           SampleStatus& status) const = 0;
    virtual std::vector<uint8_t> sampleNarrow(const BlockSurface& surface, const BlockCoord& coord,
                                              SampleStatus& status) const = 0;
    virtual std::vector<uint8_t> sampleWide(const BlockSurface& surface, const BlockCoord& coord,
                                            SampleStatus& status) const = 0;
    // Writes the first blockTexelCount() elements of out, each taking the
    // format's alternative; a shorter span gives OutputTooSmall.
    virtual SampleStatus sampleTo(const BlockSurface& surface, const BlockCoord& coord,
                                  std::span<WideSample> out) const = 0;
    // Appends blockTexelCount() samples; out is unchanged on failure.
    virtual SampleStatus sampleAppend(const BlockSurface& surface, const BlockCoord& coord,
                                      std::vector<WideSample>& out) const = 0;
    // Write the first narrowBlockByteSize / wideBlockByteSize bytes of out.
    virtual SampleStatus sampleNarrowTo(const BlockSurface& surface, const BlockCoord& coord,
                                        std::span<uint8_t> out) const = 0;
    virtual SampleStatus sampleWideTo(const BlockSurface& surface, const BlockCoord& coord,
                                      std::span<uint8_t> out) const = 0;
};

template <Format F>
class BlockSamplerT;

} // namespace internal

// A new sampler for the format; 0 and values above 196 give the undefined
// format's sampler. Never empty; the caller owns it.
std::unique_ptr<internal::BaseBlockSampler> createBlockSampler(Format format);

} // namespace pixtype
