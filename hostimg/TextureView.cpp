#include "hostimg/TextureView.h"

namespace hostimg::internal {

pixtype::Format BaseTextureSpan::format() const {
    return block_ != nullptr ? block_->params.format : pixtype::Format::UNDEFINED;
}

TextureDimension BaseTextureSpan::dimension() const {
    return block_ != nullptr ? block_->params.dimension : TextureDimension::Texture1D;
}

uint32_t BaseTextureSpan::arraySize() const {
    return block_ != nullptr ? block_->params.arraySize : 0;
}

uint32_t BaseTextureSpan::faces() const {
    return block_ != nullptr ? block_->params.faces : 0;
}

uint32_t BaseTextureSpan::mips() const {
    return block_ != nullptr ? block_->params.mips : 0;
}

bool BaseTextureSpan::sameLayout(const BaseTextureSpan& other) const {
    return dimension() == other.dimension() && arraySize() == other.arraySize() && faces() == other.faces() &&
           mips() == other.mips() && mipExtent(0) == other.mipExtent(0);
}

} // namespace hostimg::internal
