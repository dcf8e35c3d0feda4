// Buffers and textures: validation, initial data and their OpenGL storage.

#include "platform/d3d11/internal/Objects.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace d3d11gl {

Buffer::Buffer(Device* device, const D3D11_BUFFER_DESC& desc, const void* initial)
    : RealisableChild(device, "ID3D11Buffer"), desc_(desc), serial_(device->nextSerial())
{
    // Dynamic and constant buffers keep a CPU copy: the first is what Map
    // hands out, the second what the constant repack reads.
    shadow_.assign(desc.ByteWidth, 0);
    if (initial)
        std::memcpy(shadow_.data(), initial, desc.ByteWidth);
}

Buffer::~Buffer()
{
    if (gl_) {
        GLuint name = gl_;
        device()->deleteLater([name] { glDeleteBuffers(1, &name); });
    }
}

void Buffer::realise()
{
    if (realised_)
        return;
    realised_ = true;
    glCreateBuffers(1, &gl_);
    bool dynamic = desc_.Usage == D3D11_USAGE_DYNAMIC;
    glNamedBufferData(gl_, desc_.ByteWidth, shadow_.data(), dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    ++version_;
    if (!dynamic && !(desc_.BindFlags & D3D11_BIND_CONSTANT_BUFFER))
        std::vector<uint8_t>().swap(shadow_);
}

void* Buffer::map()
{
    realise();
    return shadow_.data();
}

void Buffer::unmap()
{
    // Orphaning with new data: the GL never waits for draws that still read
    // the old contents, which is what WRITE_DISCARD promises.
    glNamedBufferData(gl_, desc_.ByteWidth, shadow_.data(), GL_STREAM_DRAW);
    ++version_;
}

Buffer* bufferOf(ID3D11Resource* resource)
{
    return dynamic_cast<Buffer*>(resource);
}

TextureCore* textureOf(ID3D11Resource* resource)
{
    return dynamic_cast<TextureCore*>(resource);
}

uint32_t TextureCore::target() const
{
    switch (shape.dimension) {
    case D3D11_RESOURCE_DIMENSION_TEXTURE1D:
        return GL_TEXTURE_1D_ARRAY;
    case D3D11_RESOURCE_DIMENSION_TEXTURE3D:
        return GL_TEXTURE_3D;
    default:
        return GL_TEXTURE_2D_ARRAY;
    }
}

HRESULT TextureCore::validate(const Shape& s, bool hasData)
{
    const GlFormat& f = glFormat(s.format);
    if (!f.internalFormat)
        return E_INVALIDARG;
    // Direct3D 11's limits: 16384 texels for 1D and 2D, 2048 for 3D and arrays.
    const uint32_t maxSize = s.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ? 2048 : 16384;
    if (s.width == 0 || s.height == 0 || s.depth == 0 || s.layers == 0 || s.width > maxSize || s.height > maxSize
        || s.depth > maxSize || s.layers > 2048 || s.mips == 0 || s.mips > 15)
        return E_INVALIDARG;
    if (s.mips > 1 && (std::max({s.width, s.height, s.depth}) >> (s.mips - 1)) == 0)
        return E_INVALIDARG;
    if (s.cube && (s.layers % 6 != 0 || s.width != s.height))
        return E_INVALIDARG;
    if ((f.flags & FormatCompressed) && (s.dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D || s.width % 4 || s.height % 4))
        return E_INVALIDARG;
    if ((f.flags & FormatDepth) && (hasData || s.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D))
        return E_INVALIDARG;
    if ((s.bindFlags & D3D11_BIND_DEPTH_STENCIL) && (s.bindFlags & D3D11_BIND_RENDER_TARGET))
        return E_INVALIDARG;
    return S_OK;
}

void TextureCore::takeInitialData(const D3D11_SUBRESOURCE_DATA* data)
{
    if (!data)
        return;
    const GlFormat& f = glFormat(storage);
    initial.resize(size_t(shape.layers) * shape.mips);
    for (uint32_t layer = 0; layer < shape.layers; ++layer) {
        for (uint32_t mip = 0; mip < shape.mips; ++mip) {
            const D3D11_SUBRESOURCE_DATA& src = data[layer * shape.mips + mip];
            uint32_t w = std::max(1u, shape.width >> mip);
            uint32_t h = std::max(1u, shape.height >> mip);
            uint32_t d = std::max(1u, shape.depth >> mip);
            uint32_t row = rowBytes(f, w);
            uint32_t rows = blockRows(f, h);
            uint32_t rowPitch = src.SysMemPitch ? src.SysMemPitch : row;
            uint32_t slicePitch = src.SysMemSlicePitch ? src.SysMemSlicePitch : rowPitch * rows;
            std::vector<uint8_t>& out = initial[layer * shape.mips + mip];
            out.resize(size_t(row) * rows * d);
            if (!src.pSysMem)
                continue;
            const uint8_t* base = static_cast<const uint8_t*>(src.pSysMem);
            for (uint32_t z = 0; z < d; ++z)
                for (uint32_t y = 0; y < rows; ++y)
                    std::memcpy(&out[(size_t(z) * rows + y) * row], base + size_t(z) * slicePitch + size_t(y) * rowPitch, row);
        }
    }
}

namespace {

// Uploads one subresource given as rows `rowPitch` apart and slices
// `slicePitch` apart (tight when 0).
void uploadSubresource(GLuint gl, GLenum target, const GlFormat& f, uint32_t mip, uint32_t layer, uint32_t w, uint32_t h,
    uint32_t d, const void* data, uint32_t rowPitch, uint32_t slicePitch)
{
    const uint32_t row = rowBytes(f, w);
    const uint32_t rows = blockRows(f, h);
    std::vector<uint8_t> packed;
    bool tight = (rowPitch == 0 || rowPitch == row) && (d == 1 || slicePitch == 0 || slicePitch == row * rows);
    if (!tight) {
        packed.resize(size_t(row) * rows * d);
        const uint8_t* base = static_cast<const uint8_t*>(data);
        for (uint32_t z = 0; z < d; ++z)
            for (uint32_t y = 0; y < rows; ++y)
                std::memcpy(&packed[(size_t(z) * rows + y) * row], base + size_t(z) * slicePitch + size_t(y) * rowPitch, row);
        data = packed.data();
    }
    GLsizei size = GLsizei(size_t(row) * rows * d);
    if (f.flags & FormatCompressed)
        glCompressedTextureSubImage3D(gl, GLint(mip), 0, 0, GLint(layer), GLsizei(w), GLsizei(h), 1, f.internalFormat, size, data);
    else if (target == GL_TEXTURE_1D_ARRAY)
        glTextureSubImage2D(gl, GLint(mip), 0, GLint(layer), GLsizei(w), 1, f.format, f.type, data);
    else if (target == GL_TEXTURE_3D)
        glTextureSubImage3D(gl, GLint(mip), 0, 0, 0, GLsizei(w), GLsizei(h), GLsizei(d), f.format, f.type, data);
    else
        glTextureSubImage3D(gl, GLint(mip), 0, 0, GLint(layer), GLsizei(w), GLsizei(h), 1, f.format, f.type, data);
}

} // namespace

void TextureCore::realiseStorage(Device* device)
{
    if (realised)
        return;
    if (initial.empty()) {
        realiseFrom(device, nullptr);
        if (pendingClear) {
            // Float depth is stored as given, and stencil in the second
            // word's low eight bits: the values a framebuffer clear writes.
            if (glFormat(storage).flags & FormatStencil) {
                const struct {
                    float depth;
                    uint32_t stencil;
                } value{pendingClear->depth, pendingClear->stencil};
                glClearTexImage(gl, 0, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, &value);
            } else {
                glClearTexImage(gl, 0, GL_DEPTH_COMPONENT, GL_FLOAT, &pendingClear->depth);
            }
            pendingClear.reset();
        }
        return;
    }
    std::vector<D3D11_SUBRESOURCE_DATA> data(initial.size());
    for (size_t i = 0; i < initial.size(); ++i)
        data[i] = {initial[i].data(), 0, 0};
    realiseFrom(device, data.data());
    std::vector<std::vector<uint8_t>>().swap(initial);
}

bool TextureCore::waitsForUse(const Shape& s, DXGI_FORMAT storage)
{
    const GLenum internalFormat = glFormat(storage).internalFormat;
    return s.bindFlags == D3D11_BIND_DEPTH_STENCIL && s.mips == 1 && s.layers == 1 && s.depth == 1
        && (internalFormat == GL_DEPTH32F_STENCIL8 || internalFormat == GL_DEPTH_COMPONENT32F);
}

bool TextureCore::keepClear(uint32_t flags, float depth, uint8_t stencil)
{
    const bool everyAspect =
        (flags & D3D11_CLEAR_DEPTH) && ((flags & D3D11_CLEAR_STENCIL) || !(glFormat(storage).flags & FormatStencil));
    // Outside 0 to 1 (or NaN) the clear goes to the storage as before.
    if (!waitingForUse() || !everyAspect || !(depth >= 0.0f && depth <= 1.0f))
        return false;
    pendingClear = DepthClear{depth, stencil};
    return true;
}

void TextureCore::realiseFrom(Device*, const D3D11_SUBRESOURCE_DATA* data)
{
    if (realised)
        return;
    realised = true;
    const GlFormat& f = glFormat(storage);
    GLenum t = target();
    glCreateTextures(t, 1, &gl);
    if (t == GL_TEXTURE_1D_ARRAY)
        glTextureStorage2D(gl, GLsizei(shape.mips), f.internalFormat, GLsizei(shape.width), GLsizei(shape.layers));
    else if (t == GL_TEXTURE_3D)
        glTextureStorage3D(gl, GLsizei(shape.mips), f.internalFormat, GLsizei(shape.width), GLsizei(shape.height), GLsizei(shape.depth));
    else
        glTextureStorage3D(gl, GLsizei(shape.mips), f.internalFormat, GLsizei(shape.width), GLsizei(shape.height), GLsizei(shape.layers));
    glTextureParameteri(gl, GL_TEXTURE_MAX_LEVEL, GLint(shape.mips - 1));
    for (uint32_t layer = 0; data && layer < shape.layers; ++layer) {
        for (uint32_t mip = 0; mip < shape.mips; ++mip) {
            const D3D11_SUBRESOURCE_DATA& src = data[layer * shape.mips + mip];
            if (!src.pSysMem)
                continue;
            uploadSubresource(gl, t, f, mip, layer, std::max(1u, shape.width >> mip), std::max(1u, shape.height >> mip),
                std::max(1u, shape.depth >> mip), src.pSysMem, src.SysMemPitch, src.SysMemSlicePitch);
        }
    }
}

void TextureCore::updateSubresource(Device* device, uint32_t index, const void* data, uint32_t rowPitch,
    uint32_t slicePitch)
{
    const uint32_t mip = index % shape.mips;
    const uint32_t layer = index / shape.mips;
    if (layer >= shape.layers)
        return;
    realiseStorage(device);
    uploadSubresource(gl, target(), glFormat(storage), mip, layer, std::max(1u, shape.width >> mip),
        std::max(1u, shape.height >> mip), std::max(1u, shape.depth >> mip), data, rowPitch, slicePitch);
}

void TextureCore::release(Device* device)
{
    if (gl) {
        GLuint name = gl;
        device->deleteLater([name] { glDeleteTextures(1, &name); });
        gl = 0;
    }
}

} // namespace d3d11gl
