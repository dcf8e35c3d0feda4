#pragma once
// Block-compressed textures the graphics device cannot take as they are,
// decoded on the CPU into a format it has. Direct3D 11 holds a block format
// only when it has that format, and only when the top level is whole blocks
// (a multiple of 4 for the BC formats); the same texels decoded take any size.
// Used by every path that uploads a texture from a file, so that each shows
// the same picture and none asks the device for blocks it would refuse.

#include "hostimg/TextureView.h"
#include "hostimg/UniqueTexture.h"
#include "pixtype/FormatInfo.h"
#include "vandril/render/GpuEnums.h"

#include <memory>
#include <string_view>

class RenderKernel;
class Texture;
struct TextureDesc;

// Whether the device takes `view`'s blocks (or texels) as they are: its format
// is one the device has for `type` and its top level is whole blocks.
bool deviceTakesBlocks(const RenderKernel& kernel, TextureType type, const hostimg::TextureView& view);

// The format a texture of block format `format` is decoded into for the
// device: the format its blocks decode to when the device has it, else the
// four-channel one (BC6H decodes to three half floats, which Direct3D 11 has
// no format for) when the device has that, else the device's closest to
// either. 0 for formats that are not block-compressed or do not decode.
pixtype::Format blockDecodingFormat(const RenderKernel& kernel, TextureType type, pixtype::Format format);

// The texels of `view` decoded into `format`, same layout; empty when `view`
// is empty, `format` is 0 or a surface does not decode.
hostimg::UniqueTexture decodedBlocks(const hostimg::TextureView& view, pixtype::Format format);

// The device texture of `view`. Blocks the device does not take are decoded
// before it is asked, so that a texture it can show is never logged as
// refused, and the decoding is logged once at info level under `name` (the
// file or document it came from). Texels the device refuses otherwise are
// decoded too where their format decodes. Null when nothing was created.
std::unique_ptr<Texture> createTextureDecodingBlocks(RenderKernel& kernel, TextureType type, const TextureDesc& desc,
                                                     const hostimg::TextureView& view, std::string_view name);
