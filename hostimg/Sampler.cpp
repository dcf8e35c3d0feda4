#include "hostimg/Sampler.h"

#include "hostimg/internal/StorageAccess.h"

namespace hostimg {

Sampler::Sampler(TextureView view)
    : view_(view), blockSampler_(pixtype::createBlockSampler(view.format())), format_(view.format()) {}

pixtype::BlockSurface Sampler::sliceBlocks(uint32_t layer, uint32_t face, uint32_t mip,
                                           uint32_t slice) const {
    // The storage is only read here; sliceBytes takes it writable because the
    // owning handle shares it.
    const std::span<const uint8_t> bytes =
        internal::sliceBytes(const_cast<TextureStorage*>(view_.storage()), layer, face, mip, slice);
    // The default record of an undefined format has a zero block extent.
    const pixtype::Extent3D& block = pixtype::pixelFormatInfo(format_).blockExtent;
    if (bytes.empty() || block.x == 0 || block.y == 0) {
        return {};
    }
    const Extent3D& extent = view_.mipExtent(mip);
    return {bytes.data(), bytes.size(), (extent.width + block.x - 1) / block.x,
            (extent.height + block.y - 1) / block.y, 1};
}

pixtype::WideSample Sampler::sample(const TexelCoord& texel, std::span<pixtype::WideSample> scratch,
                                    uint32_t layer, uint32_t face, uint32_t mip) const {
    if (view_.empty() || scratch.size() < blockSampler_->blockTexelCount()) {
        return {};
    }
    // The block grid is whole blocks: a texel past the mip's edge can still
    // name a padding texel of an edge block, or (past a row's last block) a
    // block of the next row, so the texel itself is checked.
    const Extent3D& extent = view_.mipExtent(mip);
    if (texel.x >= extent.width || texel.y >= extent.height) {
        return {};
    }
    const pixtype::BlockSurface grid = sliceBlocks(layer, face, mip, texel.z);
    if (grid.data == nullptr) {
        return {};
    }
    const pixtype::Extent3D& block = pixtype::pixelFormatInfo(format_).blockExtent;
    const pixtype::BlockCoord coord{texel.x / block.x, texel.y / block.y, 0};
    if (blockSampler_->sampleTo(grid, coord, scratch) != pixtype::SampleStatus::Ok) {
        return {};
    }
    // Every format's block is one texel deep. The sampler wrote
    // blockTexelCount() entries; the format table's extent must agree.
    const uint32_t index = (texel.x % block.x) + (texel.y % block.y) * block.x;
    if (index >= blockSampler_->blockTexelCount()) {
        return {};
    }
    return scratch[index];
}

} // namespace hostimg
