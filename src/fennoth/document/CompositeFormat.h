#pragma once
// The pixel format of a composed texture: the first plain (neither packed nor
// compressed) format with exactly the requested channels, sRGB flag and data
// type (NewFileParams::dataType); R8G8B8A8 sRGB when no format matches.

#include "fennoth/document/NewFileParams.h"
#include "hostimg/TextureParams.h"
#include "pixtype/FormatInfo.h"

#include <cstdint>

pixtype::Format chooseCompositeFormat(uint8_t channelMask, int32_t dataType, uint8_t sRGB);

// The texture a composed document creates for `params`: the chosen format,
// the extent the kind uses (height 1 in 1D, depth 1 unless 3D, six faces for
// a cube), mips capped by the full chain, surfaces aligned to 4 bytes. The
// New File dialog sizes its estimate from the same params.
hostimg::TextureParams compositeTextureParams(const NewFileParams& params);
