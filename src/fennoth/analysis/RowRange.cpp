// The row scans of the value-range analysis: texel by texel through
// Sampler::sample, and the fast form that reads element formats a row and
// every other format a block at a time, with the same result bit for bit.

#include "fennoth/analysis/ElementScan.h"
#include "fennoth/analysis/TextureHistogram.h"
#include "fennoth/texel/SampleFloats.h"
#include "fennoth/texel/TexelLayout.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>

namespace {

using Range = TextureHistogram::Range;
using Scratch = std::array<pixtype::WideSample, hostimg::kSampleScratchSize>;

// What a texel that cannot be read counts as: the zero sample, alpha 0 too.
constexpr std::array<float, 4> kZeroTexel{0.0f, 0.0f, 0.0f, 0.0f};

// The samples of two texels holding the lowest and the highest element of
// each element, decoded by the format's own sampler.
std::optional<std::array<std::array<float, 4>, 2>> extremeSamples(const hostimg::Sampler& sampler,
                                                                  const pixtype::FormatInfo& info,
                                                                  const ElementExtremes& extremes) {
    const uint32_t bytes = elementBytes(info);
    std::array<std::array<uint8_t, 32>, 2> texels{};
    for (uint32_t e = 0; e < elementCount(info); ++e) {
        std::memcpy(texels[0].data() + e * bytes, &extremes.lowest[e], bytes); // little-endian low bytes
        std::memcpy(texels[1].data() + e * bytes, &extremes.highest[e], bytes);
    }
    std::array<std::array<float, 4>, 2> samples;
    Scratch scratch;
    for (size_t i = 0; i < 2; ++i) {
        const pixtype::BlockSurface one{texels[i].data(), info.blockByteSize, 1, 1, 1};
        if (sampler.blockSampler().sampleTo(one, {0, 0, 0}, scratch) != pixtype::SampleStatus::Ok) {
            return std::nullopt;
        }
        samples[i] = sampleFloats(scratch[0]);
    }
    return samples;
}

std::optional<Range> scanElementRows(const hostimg::Sampler& sampler, const pixtype::FormatInfo& info,
                                     const pixtype::BlockSurface& grid, uint32_t width, uint32_t firstRow,
                                     uint32_t rowCount) {
    // The sampler refuses a slice shorter than its grid (every texel then
    // reads as zero); the block path below reproduces that.
    const uint64_t rowBytes = uint64_t(grid.width) * info.blockByteSize;
    if (grid.byteSize / rowBytes < grid.height) {
        return std::nullopt;
    }
    const std::optional<ElementExtremes> extremes =
        scanElements(info, grid.data + firstRow * rowBytes, rowBytes, width, rowCount);
    if (!extremes) {
        return std::nullopt;
    }
    const auto samples = extremeSamples(sampler, info, *extremes);
    if (!samples) {
        return std::nullopt;
    }
    Range range;
    for (uint32_t c = 0; c < 4; ++c) {
        const uint8_t element = info.channelElement[c];
        if (element == pixtype::kNoElement) {
            range.add(c, (*samples)[0][c]); // a channel the format lacks reads the same in every texel
            continue;
        }
        range.nan[c] = extremes->nan[element];
        if (extremes->any[element]) {
            range.add(c, (*samples)[0][c]);
            range.add(c, (*samples)[1][c]);
        }
    }
    return range;
}

// Float texels gathered from decoded blocks, added to the range at the end.
class BlockTexels {
public:
    // The texels of one decoded block inside the window: float samples are
    // gathered, any other alternative goes into `range` at once.
    void addBlock(const Scratch& scratch, uint32_t texelCount, uint64_t blockWidth, uint64_t x0, uint64_t x1,
                  uint64_t y0, uint64_t y1, uint64_t blockHeight, Range& range) {
        uint32_t gathered = 0;
        for (uint64_t y = y0; y < y1; ++y) {
            for (uint64_t x = x0; x < x1; ++x) {
                const uint64_t index = (x - x0) + (y % blockHeight) * blockWidth;
                if (index >= texelCount) {
                    zeroTexel_ = true;
                } else if (const auto* v = std::get_if<pixtype::Vec4<float>>(&scratch[index])) {
                    std::memcpy(floats_.data() + 4 * gathered++, v->data(), sizeof(*v));
                } else {
                    range.add(sampleFloats(scratch[index]));
                }
            }
        }
        scan_.add(floats_.data(), gathered);
    }

    void unreadableBlock() { zeroTexel_ = true; }

    void finish(Range& range) const {
        const ElementExtremes extremes = scan_.result();
        for (uint32_t c = 0; c < 4; ++c) {
            range.nan[c] = range.nan[c] || extremes.nan[c];
            if (extremes.any[c]) {
                range.add(c, std::bit_cast<float>(uint32_t(extremes.lowest[c])));
                range.add(c, std::bit_cast<float>(uint32_t(extremes.highest[c])));
            }
        }
        if (zeroTexel_) {
            range.add(kZeroTexel);
        }
    }

private:
    FloatTexelScan scan_;
    std::array<float, 4 * hostimg::kSampleScratchSize> floats_;
    bool zeroTexel_ = false;
};

// Rows [firstRow, firstRow + rowCount), texels [0, width), all inside the
// mip, one block decode per block they touch.
Range scanBlockRows(const hostimg::Sampler& sampler, const pixtype::BlockSurface& grid, uint32_t width,
                    uint32_t firstRow, uint32_t rowCount) {
    const pixtype::Extent3D& block = pixtype::pixelFormatInfo(sampler.format()).blockExtent;
    const uint32_t texelCount = sampler.blockSampler().blockTexelCount();
    const uint64_t endRow = uint64_t(firstRow) + rowCount;
    Scratch scratch;
    Range range;
    BlockTexels texels;
    for (uint64_t by = firstRow / block.y; by * block.y < endRow; ++by) {
        const uint64_t y0 = std::max<uint64_t>(firstRow, by * block.y);
        const uint64_t y1 = std::min<uint64_t>(endRow, (by + 1) * block.y);
        for (uint64_t bx = 0; bx * block.x < width; ++bx) {
            const uint64_t x0 = bx * block.x;
            const uint64_t x1 = std::min<uint64_t>(width, x0 + block.x);
            if (sampler.blockSampler().sampleTo(grid, {uint32_t(bx), uint32_t(by), 0}, scratch) !=
                pixtype::SampleStatus::Ok) {
                texels.unreadableBlock();
                continue;
            }
            texels.addBlock(scratch, texelCount, block.x, x0, x1, y0, y1, block.y, range);
        }
    }
    texels.finish(range);
    return range;
}

} // namespace

Range calculateRowRangeByTexel(uint32_t layer, uint32_t face, uint32_t mip, uint32_t slice, uint32_t width,
                               uint32_t firstRow, uint32_t rowCount, const hostimg::Sampler& sampler) {
    Range range;
    Scratch scratch; // reused: sample() overwrites what it reads
    const uint64_t endRow = uint64_t(firstRow) + rowCount;
    for (uint64_t y = firstRow; y < endRow; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            range.add(sampleFloats(sampler.sample({x, uint32_t(y), slice}, scratch, layer, face, mip)));
        }
    }
    return range;
}

Range calculateRowRange(uint32_t layer, uint32_t face, uint32_t mip, uint32_t slice, uint32_t width,
                        uint32_t firstRow, uint32_t rowCount, const hostimg::Sampler& sampler) {
    if (rowCount == 0 || width == 0) {
        return {};
    }
    // Texels outside the mip read as zero samples; only the plain scan knows
    // them. The analysis never asks for them.
    const hostimg::Extent3D& extent = sampler.view().mipExtent(mip);
    if (width > extent.width || firstRow >= extent.height || rowCount > extent.height - firstRow) {
        return calculateRowRangeByTexel(layer, face, mip, slice, width, firstRow, rowCount, sampler);
    }
    const pixtype::BlockSurface grid = sampler.sliceBlocks(layer, face, mip, slice);
    if (grid.data == nullptr) {
        Range zero;
        zero.add(kZeroTexel);
        return zero;
    }
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(sampler.format());
    std::optional<Range> range;
    if (elementBytes(info) != 0) {
        range = scanElementRows(sampler, info, grid, width, firstRow, rowCount);
    }
    if (!range) {
        range = scanBlockRows(sampler, grid, width, firstRow, rowCount);
    }
    // The fast scans find the extremes only; when one is an infinity, the
    // finite extremes behind it take a scan of every texel.
    if (range->anyInfinity()) {
        return calculateRowRangeByTexel(layer, face, mip, slice, width, firstRow, rowCount, sampler);
    }
    return *range;
}
