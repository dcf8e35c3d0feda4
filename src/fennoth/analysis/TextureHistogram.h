#pragma once
// Per-surface value ranges of a texture: for every array layer, cube face and
// mip level (and every depth slice of a volume), per channel the smallest and
// largest value and whether a NaN was met. The colour-range panel merges them
// over the surfaces it shows.

#include "hostimg/Extent3D.h"
#include "hostimg/Sampler.h"
#include "hostimg/TextureView.h"

#include <array>
#include <cstdint>
#include <vector>

class TaskManager;

// A block of surfaces and depth slices; windows beyond the texture are clipped.
struct SurfaceSelection {
    uint32_t layerStart = 0;
    uint32_t layerCount = 0;
    uint32_t faceStart = 0;
    uint32_t faceCount = 0;
    uint32_t mipStart = 0;
    uint32_t mipCount = 0;
    uint32_t sliceStart = 0;
    uint32_t sliceCount = 0;
};

class TextureHistogram {
public:
    // The statistics of one set of texels, channels R, G, B, A. The empty
    // range (the default) has min = FLT_MAX, max = -FLT_MAX and no NaN flag,
    // and the same finite extremes. -0 counts as smaller than +0, so a range
    // does not depend on the order in which its texels were met.
    struct Range {
        std::array<float, 4> min;
        std::array<float, 4> max;
        std::array<bool, 4> nan{};
        // The extremes of the finite values alone, what a fit of the display
        // range can use, and whether an infinity of either sign was met.
        std::array<float, 4> finiteMin;
        std::array<float, 4> finiteMax;
        std::array<bool, 4> infinity{};

        Range();

        // Whether a channel met an infinity.
        bool anyInfinity() const;

        // A NaN sets the channel's flag and leaves min and max alone; any other
        // value, infinities included, widens them; an infinity sets the
        // channel's infinity flag and leaves the finite extremes alone.
        void add(uint32_t channel, float value);
        void add(const std::array<float, 4>& rgba);
        void merge(const Range& other);
        friend bool operator==(const Range&, const Range&) = default;
    };

    struct SurfaceRange {
        Range range;               // the whole surface
        std::vector<Range> slices; // one per depth slice when the mip is more than one texel deep
    };

    // An invalid histogram without surfaces.
    TextureHistogram() = default;

    // Analyses every surface of `texture` before it returns, splitting large
    // slices into row chunks on `pool`. Meant to run on a worker of `pool`:
    // it never waits for a chunk that no thread has started, so it finishes
    // whatever the pool's other workers do. The texture must stay alive and
    // unchanged meanwhile. A view without storage gives an invalid histogram.
    TextureHistogram(TaskManager& pool, const hostimg::TextureView& texture);

    // The merge over the selected surfaces (layer, face, mip, mip innermost)
    // and, of volume mips, the selected slices. Does not check `valid`.
    Range range(const SurfaceSelection& selection) const;

    uint32_t layers = 0;
    uint32_t faces = 0;
    uint32_t mips = 0;
    std::vector<hostimg::Extent3D> mipExtents;
    std::vector<SurfaceRange>
        surfaceRanges; // surface (layer, face, mip) at (layer * faces + face) * mips + mip
    bool valid = false;
};

// How a slice of width x height texels is split among `workers` threads:
// `chunks` chunks of `rows` rows, the last one holding what remains. No
// chunks (0) means the slice is small enough to scan on the calling thread.
struct SliceSplit {
    uint32_t rows = 0;
    uint32_t chunks = 0;

    uint32_t firstRow(uint32_t chunk) const { return chunk * rows; }
    uint32_t rowCount(uint32_t chunk, uint32_t height) const {
        return height - firstRow(chunk) < rows ? height - firstRow(chunk) : rows;
    }
};

// Slices above 1024 texels split into at most `workers` chunks of whole rows,
// each at least about 1024 texels. `workers` of 0 counts as 1.
SliceSplit splitSlice(uint32_t width, uint32_t height, uint32_t workers);

// The range of one 2D slice (depth slice `slice` of surface layer, face, mip),
// split by splitSlice over the pool's workers. The calling thread scans
// chunks too, and waits only for chunks that other threads have started; a
// chunk that throws is rethrown here once every started chunk has ended.
TextureHistogram::Range calculate2DSurfaceRange(TaskManager& pool, uint32_t layer, uint32_t face,
                                                uint32_t mip, uint32_t slice, uint32_t width, uint32_t height,
                                                const hostimg::Sampler& sampler);

// The range of rows [firstRow, firstRow + rowCount) of a slice, texels 0 to
// width - 1 of each, on the calling thread. Every texel counts as
// Sampler::sample reads it (texels that cannot be read as the zero sample),
// but rows are decoded a row or a block at a time.
TextureHistogram::Range calculateRowRange(uint32_t layer, uint32_t face, uint32_t mip, uint32_t slice,
                                          uint32_t width, uint32_t firstRow, uint32_t rowCount,
                                          const hostimg::Sampler& sampler);

// The same range read texel by texel through Sampler::sample: the plain form
// that calculateRowRange must equal bit for bit.
TextureHistogram::Range calculateRowRangeByTexel(uint32_t layer, uint32_t face, uint32_t mip, uint32_t slice,
                                                 uint32_t width, uint32_t firstRow, uint32_t rowCount,
                                                 const hostimg::Sampler& sampler);
