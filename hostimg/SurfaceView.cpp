#include "hostimg/SurfaceView.h"

namespace hostimg::internal {

pixtype::Format BaseSurfaceSpan::format() const {
    return block_ != nullptr ? block_->params.format : pixtype::Format::UNDEFINED;
}

TextureDimension BaseSurfaceSpan::dimension() const {
    return block_ != nullptr ? block_->params.dimension : TextureDimension::Texture1D;
}

} // namespace hostimg::internal
