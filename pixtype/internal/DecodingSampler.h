/*
 * Every data operation of DecodingSampler runs locateBlock first and calls a Traits decode step
 * only when it returns Ok, so a failed call writes nothing into caller memory. The vector forms
 * are built on the same checks: sampleNarrow and sampleWide allocate a zero-filled buffer of full
 * size and pass it to sampleNarrowTo or sampleWideTo, so their status and bytes match the span
 * forms. sample and sampleAppend size their vector themselves and pass output sizes of 0, so the
 * output check can never fail for them. StatusSampler offers the same interface but never reads
 * the surface, for formats where every call ends in one fixed status.
 */
#pragma once
// The ten sampler operations written once over a format's decode traits, and
// the sampler of formats that only report a status. Traits provide the block
// constants and three decode steps into caller memory:
//   kBlockBytes, kExtent, kTexels, kNarrowBytes, kWideBytes,
//   decodeNarrow(block, bytes), decodeWide(block, bytes), decodeSamples(block, samples).

#include "pixtype/BlockSampler.h"

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace pixtype::internal {

// The common checks: data size, then the caller's output size, then the block
// index. On Ok, `block` points at the block's first byte.
inline SampleStatus locateBlock(const BlockSurface& surface, const BlockCoord& coord, uint32_t blockBytes,
                                size_t outputNeeded, size_t outputHave, const uint8_t*& block) {
    // width * height * depth * blockBytes may exceed 64 bits; then no byteSize can hold it.
    uint64_t required = 0;
    // Each multiply is overflow-checked in 64 bits; the first, of two 32-bit values widened to 64,
    // cannot overflow on its own. Example: a 4 by 4 by 1 surface of 16-byte blocks needs 256
    // bytes.
    const bool overflow = __builtin_mul_overflow(uint64_t(surface.width) * surface.height, surface.depth, &required) ||
                          __builtin_mul_overflow(required, uint64_t(blockBytes), &required);
    // The data size is checked before the output size, so a surface that is too small reports
    // DataTooSmall even when the output is also short.
    if (overflow || surface.byteSize < required) {
        return SampleStatus::DataTooSmall;
    }
    if (outputHave < outputNeeded) {
        return SampleStatus::OutputTooSmall;
    }
    // Blocks run x first, then y, then z: block (x, y, z) has index z * width * height + y * width
    // + x. Example: on a 4 by 3 surface, block (1, 2, 0) is index 2 * 4 + 1 = 9.
    const uint32_t sliceBlocks = surface.width * surface.height;
    const uint32_t rowOffset = coord.y * surface.width;
    const uint64_t index = uint64_t(coord.z) * sliceBlocks + rowOffset + coord.x;
    // The bound is the number of whole blocks in byteSize, which the first check has made at least
    // width * height * depth; a trailing partial block can never be reached.
    if (index >= surface.byteSize / blockBytes) {
        return SampleStatus::BlockOutOfRange;
    }
    // Here index * blockBytes is below byteSize, so the pointer and the block's bytes lie inside
    // the data.
    block = surface.data + index * blockBytes;
    return SampleStatus::Ok;
}

template <typename Traits>
class DecodingSampler : public BaseBlockSampler {
public:
    const Extent3D& blockExtent() const override { return kExtent; }
    uint32_t blockTexelCount() const override { return Traits::kTexels; }

    std::vector<WideSample> sample(const BlockSurface& surface, const BlockCoord& coord,
                                   SampleStatus& status) const override {
        std::vector<WideSample> out;
        // The capacity for one block is reserved before the checks, so a failed call returns an
        // empty vector that already has that capacity.
        out.reserve(Traits::kTexels);
        const uint8_t* block = nullptr;
        // The vector is resized only after the block is found, which is why it can take part in no
        // output-size check.
        status = locateBlock(surface, coord, Traits::kBlockBytes, 0, 0, block);
        if (status == SampleStatus::Ok) {
            out.resize(Traits::kTexels);
            Traits::decodeSamples(block, out.data());
        }
        return out;
    }

    std::vector<uint8_t> sampleNarrow(const BlockSurface& surface, const BlockCoord& coord,
                                      SampleStatus& status) const override {
        // The zero fill happens before any check, so a failed call still returns kNarrowBytes
        // bytes, all zero.
        std::vector<uint8_t> out(Traits::kNarrowBytes, 0);
        status = sampleNarrowTo(surface, coord, out);
        return out;
    }

    std::vector<uint8_t> sampleWide(const BlockSurface& surface, const BlockCoord& coord,
                                    SampleStatus& status) const override {
        std::vector<uint8_t> out(Traits::kWideBytes, 0);
        status = sampleWideTo(surface, coord, out);
        return out;
    }

    SampleStatus sampleTo(const BlockSurface& surface, const BlockCoord& coord,
                          std::span<WideSample> out) const override {
        const uint8_t* block = nullptr;
        // The span must hold at least kTexels samples; a longer span is accepted, and only its
        // first kTexels entries are written.
        const SampleStatus status =
            locateBlock(surface, coord, Traits::kBlockBytes, Traits::kTexels, out.size(), block);
        if (status == SampleStatus::Ok) {
            Traits::decodeSamples(block, out.data());
        }
        return status;
    }

    SampleStatus sampleAppend(const BlockSurface& surface, const BlockCoord& coord,
                              std::vector<WideSample>& out) const override {
        const uint8_t* block = nullptr;
        const SampleStatus status = locateBlock(surface, coord, Traits::kBlockBytes, 0, 0, block);
        if (status == SampleStatus::Ok) {
            // Existing elements are kept and the block's samples go after them; on failure the
            // vector keeps its size and contents.
            const size_t first = out.size();
            out.resize(first + Traits::kTexels);
            Traits::decodeSamples(block, out.data() + first);
        }
        return status;
    }

    SampleStatus sampleNarrowTo(const BlockSurface& surface, const BlockCoord& coord,
                                std::span<uint8_t> out) const override {
        const uint8_t* block = nullptr;
        const SampleStatus status =
            locateBlock(surface, coord, Traits::kBlockBytes, Traits::kNarrowBytes, out.size(), block);
        if (status == SampleStatus::Ok) {
            Traits::decodeNarrow(block, out.data());
        }
        return status;
    }

    SampleStatus sampleWideTo(const BlockSurface& surface, const BlockCoord& coord,
                              std::span<uint8_t> out) const override {
        const uint8_t* block = nullptr;
        const SampleStatus status =
            locateBlock(surface, coord, Traits::kBlockBytes, Traits::kWideBytes, out.size(), block);
        if (status == SampleStatus::Ok) {
            Traits::decodeWide(block, out.data());
        }
        return status;
    }

private:
    static constexpr Extent3D kExtent = Traits::kExtent;
};

// The sampler of a format that decodes nothing (undefined, depth and stencil,
// formats whose decoder is not there): every data operation reports Status at
// once and writes nothing; the byte vectors come back zero-filled at full size.
template <uint32_t ExtentX, uint32_t ExtentY, uint32_t NarrowBytes, uint32_t WideBytes, SampleStatus Status>
class StatusSampler : public BaseBlockSampler {
public:
    const Extent3D& blockExtent() const override { return kExtent; }
    uint32_t blockTexelCount() const override { return kTexels; }

    // The returned vector has size 0 and capacity for one block, the same shape as a failed
    // DecodingSampler::sample.
    std::vector<WideSample> sample(const BlockSurface&, const BlockCoord&, SampleStatus& status) const override {
        std::vector<WideSample> out;
        out.reserve(kTexels);
        status = Status;
        return out;
    }
    std::vector<uint8_t> sampleNarrow(const BlockSurface&, const BlockCoord&,
                                      SampleStatus& status) const override {
        status = Status;
        return std::vector<uint8_t>(NarrowBytes, 0);
    }
    std::vector<uint8_t> sampleWide(const BlockSurface&, const BlockCoord&, SampleStatus& status) const override {
        status = Status;
        return std::vector<uint8_t>(WideBytes, 0);
    }
    SampleStatus sampleTo(const BlockSurface&, const BlockCoord&, std::span<WideSample>) const override {
        return Status;
    }
    SampleStatus sampleAppend(const BlockSurface&, const BlockCoord&, std::vector<WideSample>&) const override {
        return Status;
    }
    SampleStatus sampleNarrowTo(const BlockSurface&, const BlockCoord&, std::span<uint8_t>) const override {
        return Status;
    }
    SampleStatus sampleWideTo(const BlockSurface&, const BlockCoord&, std::span<uint8_t>) const override {
        return Status;
    }

private:
    // The depth is fixed at 1, so the texel count is ExtentX * ExtentY.
    static constexpr uint32_t kTexels = ExtentX * ExtentY;
    static constexpr Extent3D kExtent{ExtentX, ExtentY, 1};
};

} // namespace pixtype::internal
