#include "fennoth/analysis/TextureHistogram.h"

#include "fennoth/analysis/SharedChunks.h"
#include "vandril/core/TaskManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

using Range = TextureHistogram::Range;

// Slices of up to this many texels are scanned on the calling thread, and
// chunks hold at least about this many.
constexpr uint64_t kChunkTexels = 1024;

// a < b, with -0 below +0; neither is a NaN.
bool below(float a, float b) {
    return a < b || (a == b && std::signbit(a) && !std::signbit(b));
}

uint64_t ceilDiv(uint64_t a, uint64_t b) {
    return (a + b - 1) / b;
}

} // namespace

TextureHistogram::Range::Range() {
    min.fill(FLT_MAX);
    max.fill(-FLT_MAX);
    finiteMin.fill(FLT_MAX);
    finiteMax.fill(-FLT_MAX);
}

bool TextureHistogram::Range::anyInfinity() const {
    return std::find(infinity.begin(), infinity.end(), true) != infinity.end();
}

void TextureHistogram::Range::add(uint32_t channel, float value) {
    if (std::isnan(value)) {
        nan[channel] = true;
        return;
    }
    if (below(value, min[channel])) {
        min[channel] = value;
    }
    if (below(max[channel], value)) {
        max[channel] = value;
    }
    if (std::isinf(value)) {
        infinity[channel] = true;
        return;
    }
    if (below(value, finiteMin[channel])) {
        finiteMin[channel] = value;
    }
    if (below(finiteMax[channel], value)) {
        finiteMax[channel] = value;
    }
}

void TextureHistogram::Range::add(const std::array<float, 4>& rgba) {
    for (uint32_t c = 0; c < 4; ++c) {
        add(c, rgba[c]);
    }
}

void TextureHistogram::Range::merge(const Range& other) {
    for (uint32_t c = 0; c < 4; ++c) {
        min[c] = below(other.min[c], min[c]) ? other.min[c] : min[c];
        max[c] = below(max[c], other.max[c]) ? other.max[c] : max[c];
        nan[c] = nan[c] || other.nan[c];
        finiteMin[c] = below(other.finiteMin[c], finiteMin[c]) ? other.finiteMin[c] : finiteMin[c];
        finiteMax[c] = below(finiteMax[c], other.finiteMax[c]) ? other.finiteMax[c] : finiteMax[c];
        infinity[c] = infinity[c] || other.infinity[c];
    }
}

SliceSplit splitSlice(uint32_t width, uint32_t height, uint32_t workers) {
    if (uint64_t(width) * height <= kChunkTexels) {
        return {};
    }
    const uint64_t rows0 = ceilDiv(kChunkTexels, width); // the fewest whole rows holding 1024 texels
    const uint64_t chunks0 = ceilDiv(height, rows0);
    const uint64_t n = std::min<uint64_t>(std::max(workers, 1u), chunks0);
    const uint64_t rows = ceilDiv(height, n);
    return {uint32_t(rows), uint32_t(ceilDiv(height, rows))};
}

Range calculate2DSurfaceRange(TaskManager& pool, uint32_t layer, uint32_t face, uint32_t mip, uint32_t slice,
                              uint32_t width, uint32_t height, const hostimg::Sampler& sampler) {
    const SliceSplit split = splitSlice(width, height, uint32_t(pool.workerCount()));
    if (split.chunks == 0) {
        return calculateRowRange(layer, face, mip, slice, width, 0, height, sampler);
    }
    // Each chunk writes only its own entry; the merge runs in chunk order
    // once all have ended.
    std::vector<Range> chunkRanges(split.chunks);
    runSharedChunks(pool, split.chunks, split.chunks - 1, [&](uint32_t chunk) {
        chunkRanges[chunk] = calculateRowRange(layer, face, mip, slice, width, split.firstRow(chunk),
                                               split.rowCount(chunk, height), sampler);
    });
    Range range;
    for (const Range& chunk : chunkRanges) {
        range.merge(chunk);
    }
    return range;
}

TextureHistogram::TextureHistogram(TaskManager& pool, const hostimg::TextureView& texture) {
    if (texture.empty()) {
        return;
    }
    const hostimg::Sampler sampler(texture);
    layers = texture.arraySize();
    faces = texture.faces();
    mips = texture.mips();
    for (uint32_t mip = 0; mip < mips; ++mip) {
        mipExtents.push_back(texture.mipExtent(mip));
    }
    surfaceRanges.reserve(size_t(layers) * faces * mips);
    for (uint32_t layer = 0; layer < layers; ++layer) {
        for (uint32_t face = 0; face < faces; ++face) {
            for (uint32_t mip = 0; mip < mips; ++mip) {
                const hostimg::Extent3D& e = mipExtents[mip];
                SurfaceRange surface;
                if (e.depth <= 1) {
                    surface.range =
                        calculate2DSurfaceRange(pool, layer, face, mip, 0, e.width, e.height, sampler);
                } else {
                    for (uint32_t s = 0; s < e.depth; ++s) {
                        surface.slices.push_back(
                            calculate2DSurfaceRange(pool, layer, face, mip, s, e.width, e.height, sampler));
                        surface.range.merge(surface.slices.back());
                    }
                }
                surfaceRanges.push_back(std::move(surface));
            }
        }
    }
    valid = true;
}

Range TextureHistogram::range(const SurfaceSelection& selection) const {
    // Windows as 64-bit sums, so that a count of ~0u means "to the end".
    const auto end = [](uint32_t start, uint32_t count, uint32_t limit) {
        return uint32_t(std::min<uint64_t>(limit, uint64_t(start) + count));
    };
    Range total;
    const uint32_t layerEnd = end(selection.layerStart, selection.layerCount, layers);
    const uint32_t faceEnd = end(selection.faceStart, selection.faceCount, faces);
    const uint32_t mipEnd = end(selection.mipStart, selection.mipCount, mips);
    for (uint32_t layer = selection.layerStart; layer < layerEnd; ++layer) {
        for (uint32_t face = selection.faceStart; face < faceEnd; ++face) {
            for (uint32_t mip = selection.mipStart; mip < mipEnd; ++mip) {
                const size_t index = (size_t(layer) * faces + face) * mips + mip;
                if (index >= surfaceRanges.size()) {
                    continue; // an invalid histogram has no surfaces
                }
                const SurfaceRange& surface = surfaceRanges[index];
                if (surface.slices.empty()) {
                    total.merge(surface.range);
                    continue;
                }
                const uint32_t sliceEnd =
                    end(selection.sliceStart, selection.sliceCount, uint32_t(surface.slices.size()));
                for (uint32_t s = selection.sliceStart; s < sliceEnd; ++s) {
                    total.merge(surface.slices[s]);
                }
            }
        }
    }
    return total;
}
