#include "platform/d3d11/internal/Readback.h"

#include "platform/d3d11/internal/Context.h"

#include <epoxy/gl.h>

namespace d3d11gl {

std::vector<uint8_t> readBuffer(ID3D11DeviceContext* context, ID3D11Resource* resource)
{
    D3D11_RESOURCE_DIMENSION kind = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    if (resource)
        resource->GetType(&kind);
    auto* c = dynamic_cast<ImmediateContext*>(context);
    if (kind != D3D11_RESOURCE_DIMENSION_BUFFER || !c)
        return {};
    ID3D11Device* device = nullptr;
    c->GetDevice(&device);
    auto* d = static_cast<Device*>(device);
    d->makeCurrent();
    d->flushPending();
    device->Release();
    auto* b = static_cast<Buffer*>(static_cast<ID3D11Buffer*>(resource));
    b->realise();
    std::vector<uint8_t> out(b->desc().ByteWidth);
    glGetNamedBufferSubData(b->gl(), 0, GLsizeiptr(out.size()), out.data());
    return out;
}

std::vector<uint8_t> readTexture(ID3D11DeviceContext* context, ID3D11Resource* resource, uint32_t mip, uint32_t layer)
{
    TextureCore* t = resource ? textureOf(resource) : nullptr;
    auto* c = dynamic_cast<ImmediateContext*>(context);
    if (!t || !c || mip >= t->shape.mips || layer >= t->shape.layers)
        return {};
    ID3D11Device* device = nullptr;
    c->GetDevice(&device);
    auto* d = static_cast<Device*>(device);
    d->makeCurrent();
    d->flushPending();
    device->Release();
    t->realiseStorage(d);
    const GlFormat& f = glFormat(t->storage);
    if ((f.flags & FormatCompressed) || (f.flags & FormatDepth))
        return {};
    uint32_t w = std::max(1u, t->shape.width >> mip);
    uint32_t h = std::max(1u, t->shape.height >> mip);
    uint32_t depth = t->shape.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ? std::max(1u, t->shape.depth >> mip) : 1;
    std::vector<uint8_t> out(size_t(w) * h * depth * f.blockBytes);
    GLint z = t->shape.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ? 0 : GLint(layer);
    GLint y = 0;
    GLsizei height = GLsizei(h);
    if (t->target() == GL_TEXTURE_1D_ARRAY) {
        y = GLint(layer);
        z = 0;
        height = 1;
    }
    glGetTextureSubImage(t->gl, GLint(mip), 0, y, z, GLsizei(w), height, GLsizei(depth), f.format, f.type,
        GLsizei(out.size()), out.data());
    return out;
}

} // namespace d3d11gl
