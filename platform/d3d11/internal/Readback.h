#pragma once
// Reads a texture's texels back to the CPU: for tests and the swap chain's
// checks, which the Direct3D subset itself has no call for. Context's thread.

#include "platform/d3d11/d3d11.h"

#include <cstdint>
#include <vector>

namespace d3d11gl {

// Tightly packed rows of mip `mip`, array slice `layer`, top row first, in
// the texture's own format; empty when the resource is not a texture.
std::vector<uint8_t> readTexture(ID3D11DeviceContext* context, ID3D11Resource* texture, uint32_t mip = 0, uint32_t layer = 0);

// The bytes of a buffer as the GPU last wrote them; empty when the resource
// is not a buffer.
std::vector<uint8_t> readBuffer(ID3D11DeviceContext* context, ID3D11Resource* buffer);

} // namespace d3d11gl
