#pragma once
// The device children: resources, views, state objects, shaders and input
// layouts. Each keeps its Direct3D description; the OpenGL objects behind it
// are made by realise() on the context's thread (see Device).

#include "platform/d3d11/internal/Device.h"
#include "platform/d3d11/internal/Formats.h"
#include "platform/d3d11/internal/ShaderCode.h"

#include <map>
#include <optional>
#include <string>

namespace d3d11gl {

template <class Interface>
class RealisableChild : public DeviceChild<Interface>, public Realisable {
public:
    using DeviceChild<Interface>::DeviceChild;
    void addRef() override { this->AddRef(); }
    void release() override { this->Release(); }
};

// What buffers and textures share: the device-side view of a resource.
class ResourceCore {
public:
    virtual ~ResourceCore() = default;
    virtual D3D11_RESOURCE_DIMENSION dimension() const = 0;
    virtual void ensureRealised() = 0;
};

class Buffer final : public RealisableChild<ID3D11Buffer>, public ResourceCore {
public:
    Buffer(Device* device, const D3D11_BUFFER_DESC& desc, const void* initial);
    ~Buffer() override;

    void GetType(D3D11_RESOURCE_DIMENSION* d) override { *d = D3D11_RESOURCE_DIMENSION_BUFFER; }
    void GetDesc(D3D11_BUFFER_DESC* desc) override { *desc = desc_; }
    void realise() override;
    D3D11_RESOURCE_DIMENSION dimension() const override { return D3D11_RESOURCE_DIMENSION_BUFFER; }
    void ensureRealised() override { realise(); }

    const D3D11_BUFFER_DESC& desc() const { return desc_; }
    uint32_t gl() const { return gl_; }
    uint64_t serial() const { return serial_; }
    uint64_t version() const { return version_; }
    // Direct3D-packed bytes of a constant buffer, kept for the repack.
    const std::vector<uint8_t>& shadow() const { return shadow_; }
    void* map();
    void unmap();

private:
    D3D11_BUFFER_DESC desc_;
    std::vector<uint8_t> shadow_;
    uint32_t gl_ = 0;
    bool realised_ = false;
    uint64_t serial_;
    uint64_t version_ = 0;
};

// Shared by the three texture kinds: storage is GL_TEXTURE_1D_ARRAY,
// GL_TEXTURE_2D_ARRAY or GL_TEXTURE_3D; views are texture views of it.
class TextureCore : public ResourceCore {
public:
    struct Shape {
        D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
        uint32_t width = 1, height = 1, depth = 1, mips = 1, layers = 1;
        DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
        uint32_t bindFlags = 0;
        bool cube = false;
    };

    Shape shape;
    DXGI_FORMAT storage = DXGI_FORMAT_UNKNOWN; // format of the GL storage
    uint32_t gl = 0;
    bool realised = false;
    std::vector<std::vector<uint8_t>> initial; // tightly packed subresources until realised
    // A depth buffer of one subresource, bound only as depth-stencil and made
    // without initial data, gets its storage at its first use: Mesa's
    // llvmpipe fills new storage with zeros, 8 bytes a pixel for a
    // 32-bit float depth with stencil, and draws that test neither depth nor
    // stencil never touch it. A clear of all of it until then is kept and
    // made as the storage is.
    bool storageOnFirstUse = false;
    struct DepthClear {
        float depth = 1.0f;
        uint8_t stencil = 0;
    };
    std::optional<DepthClear> pendingClear;

    D3D11_RESOURCE_DIMENSION dimension() const override { return shape.dimension; }
    uint32_t target() const;
    void realiseStorage(Device* device);
    // Whether the storage is still to be made at the first use.
    bool waitingForUse() const { return storageOnFirstUse && !realised; }
    // Whether a depth buffer of this shape, format and binding waits for its
    // first use when made without initial data.
    static bool waitsForUse(const Shape& s, DXGI_FORMAT storage);
    // Keeps the clear of Direct3D's `flags` for the storage still to be
    // made; false (nothing kept) when the storage exists or the clear does
    // not set every aspect of it to a value the storage holds as it is.
    bool keepClear(uint32_t flags, float depth, uint8_t stencil);
    // Context's thread: storage and the caller's subresources uploaded
    // straight from their memory, without the copy a deferred creation keeps.
    void realiseFrom(Device* device, const D3D11_SUBRESOURCE_DATA* data);
    void release(Device* device);
    static HRESULT validate(const Shape& s, bool hasData);
    // Copies the caller's subresources, row by row, into `initial`.
    void takeInitialData(const D3D11_SUBRESOURCE_DATA* data);
    // Context's thread: replaces subresource `index` (Direct3D's order) with
    // rows `rowPitch` apart and slices `slicePitch` apart (tight when 0);
    // an index past the last subresource changes nothing.
    void updateSubresource(Device* device, uint32_t index, const void* data, uint32_t rowPitch, uint32_t slicePitch);
};

template <class Interface, class Desc>
class Texture final : public RealisableChild<Interface>, public TextureCore {
public:
    Texture(Device* device, const Desc& desc, const Shape& s, const char* typeName)
        : RealisableChild<Interface>(device, typeName), desc_(desc)
    {
        shape = s;
        storage = storageFormat(s.format, (s.bindFlags & D3D11_BIND_DEPTH_STENCIL) != 0);
    }
    ~Texture() override { TextureCore::release(this->device()); }
    void GetType(D3D11_RESOURCE_DIMENSION* d) override { *d = shape.dimension; }
    void GetDesc(Desc* desc) override { *desc = desc_; }
    void realise() override { realiseStorage(this->device()); }
    void ensureRealised() override { realiseStorage(this->device()); }

private:
    Desc desc_;
};

using Texture1D = Texture<ID3D11Texture1D, D3D11_TEXTURE1D_DESC>;
using Texture2D = Texture<ID3D11Texture2D, D3D11_TEXTURE2D_DESC>;
using Texture3D = Texture<ID3D11Texture3D, D3D11_TEXTURE3D_DESC>;

TextureCore* textureOf(ID3D11Resource* resource);
Buffer* bufferOf(ID3D11Resource* resource);

// A shader-resource view: a GL texture view with the view's target, format,
// mips and layers.
class ShaderResourceView final : public RealisableChild<ID3D11ShaderResourceView> {
public:
    ShaderResourceView(Device* device, ID3D11Resource* resource, TextureCore* texture,
        const D3D11_SHADER_RESOURCE_VIEW_DESC& desc, uint32_t target, uint32_t minMip, uint32_t mips,
        uint32_t minLayer, uint32_t layers);
    ~ShaderResourceView() override;
    void GetResource(ID3D11Resource** r) override;
    void GetDesc(D3D11_SHADER_RESOURCE_VIEW_DESC* d) override { *d = desc_; }
    void realise() override;
    uint32_t gl();
    // Context's thread. OpenGL compares a reference only with a depth
    // texture's texels, Direct3D with the first component of any: for a view
    // of another format, a depth texture of the view's shape holding the
    // first component of each texel as it is now (copied at each call);
    // the view itself when it is of a depth format or its shape has no depth
    // form (3D); 0 when a texel lies outside 0..1, which a depth format
    // cannot hold.
    uint32_t comparable();
    bool oneDimensional() const;

private:
    Ref<ID3D11Resource> resource_;
    TextureCore* texture_;
    D3D11_SHADER_RESOURCE_VIEW_DESC desc_;
    uint32_t target_, minMip_, mips_, minLayer_, layers_;
    uint32_t gl_ = 0;
    uint32_t depthCopy_ = 0;
    std::vector<float> scratch_;
};

// Where a render-target or depth-stencil view attaches: one mip and either
// one layer or all layers (layered).
struct Attachment {
    TextureCore* texture = nullptr;
    uint32_t mip = 0;
    uint32_t layer = 0;
    bool layered = false;
    uint32_t width = 0, height = 0;
};

// Attaches the view's mip (all layers, or its one layer) to `point` of the
// framebuffer; the texture's storage must exist.
void attachToFramebuffer(uint32_t framebuffer, uint32_t point, const Attachment& a);

template <class Interface, class Desc>
class AttachmentView final : public RealisableChild<Interface> {
public:
    AttachmentView(Device* device, ID3D11Resource* resource, const Desc& desc, const Attachment& a, const char* typeName)
        : RealisableChild<Interface>(device, typeName), resource_(retain(resource)), desc_(desc), attachment_(a)
    {
    }
    void GetResource(ID3D11Resource** r) override
    {
        resource_->AddRef();
        *r = resource_.get();
    }
    void GetDesc(Desc* d) override { *d = desc_; }
    // A depth buffer that waits for its first use is not made with its view.
    void realise() override
    {
        if (!attachment_.texture->waitingForUse())
            attachment_.texture->realiseStorage(this->device());
    }
    const Attachment& attachment()
    {
        attachment_.texture->realiseStorage(this->device());
        return attachment_;
    }
    TextureCore* texture() const { return attachment_.texture; }
    DXGI_FORMAT format() const { return desc_.Format; }

private:
    Ref<ID3D11Resource> resource_;
    Desc desc_;
    Attachment attachment_;
};

using RenderTargetView = AttachmentView<ID3D11RenderTargetView, D3D11_RENDER_TARGET_VIEW_DESC>;
using DepthStencilView = AttachmentView<ID3D11DepthStencilView, D3D11_DEPTH_STENCIL_VIEW_DESC>;
using UnorderedAccessView = AttachmentView<ID3D11UnorderedAccessView, D3D11_UNORDERED_ACCESS_VIEW_DESC>;

// An unordered access view of a buffer: its elements [first, first + count)
// read as a typed buffer (a texture buffer of the view's format, an image
// to the shader) or, structured or raw, as 32-bit words (a storage buffer).
class BufferUnorderedAccessView final : public RealisableChild<ID3D11UnorderedAccessView> {
public:
    BufferUnorderedAccessView(Device* device, Buffer* buffer, const D3D11_UNORDERED_ACCESS_VIEW_DESC& desc,
        uint32_t offset, uint32_t size);
    ~BufferUnorderedAccessView() override;
    void GetResource(ID3D11Resource** r) override
    {
        buffer_->AddRef();
        *r = buffer_.get();
    }
    void GetDesc(D3D11_UNORDERED_ACCESS_VIEW_DESC* d) override { *d = desc_; }
    void realise() override;
    bool typed() const { return desc_.Format != DXGI_FORMAT_UNKNOWN && !(desc_.Buffer.Flags & D3D11_BUFFER_UAV_FLAG_RAW); }
    DXGI_FORMAT format() const { return desc_.Format; }
    uint32_t buffer(); // the GL buffer
    uint32_t texture(); // the GL texture buffer of a typed view
    uint32_t offset() const { return offset_; }
    uint32_t size() const { return size_; }
    // The hidden counter of a view made with D3D11_BUFFER_UAV_FLAG_APPEND or
    // _COUNTER: its GL buffer of one uint (0 for other views), set to
    // `count` before its next use when setCount gave one.
    bool hasCounter() const
    {
        return (desc_.Buffer.Flags & (D3D11_BUFFER_UAV_FLAG_APPEND | D3D11_BUFFER_UAV_FLAG_COUNTER)) != 0;
    }
    uint32_t counter();
    void setCount(uint32_t count) { pendingCount_ = count; }

private:
    Ref<ID3D11Buffer> buffer_;
    D3D11_UNORDERED_ACCESS_VIEW_DESC desc_;
    uint32_t offset_ = 0, size_ = 0;
    uint32_t texture_ = 0;
    uint32_t counter_ = 0;
    std::optional<uint32_t> pendingCount_;
};

class SamplerState final : public RealisableChild<ID3D11SamplerState> {
public:
    SamplerState(Device* device, const D3D11_SAMPLER_DESC& desc);
    ~SamplerState() override;
    void GetDesc(D3D11_SAMPLER_DESC* d) override { *d = desc_; }
    void realise() override;
    uint32_t gl()
    {
        realise();
        return gl_;
    }
    // The sampler for a view of one dimension: an anisotropic filter's
    // footprint there is a segment, which its linear filters cover (the
    // driver's anisotropic filtering of one dimension crashes it).
    uint32_t glOneDimensional();
    static void apply(uint32_t sampler, const D3D11_SAMPLER_DESC& desc);

private:
    D3D11_SAMPLER_DESC desc_;
    uint32_t gl_ = 0;
    uint32_t oneDimensional_ = 0;
};

template <class Interface, class Desc>
class StateObject final : public DeviceChild<Interface> {
public:
    StateObject(Device* device, const Desc& desc, const char* typeName) : DeviceChild<Interface>(device, typeName), desc_(desc) {}
    void GetDesc(Desc* d) override { *d = desc_; }
    const Desc& desc() const { return desc_; }

private:
    Desc desc_;
};

using BlendState = StateObject<ID3D11BlendState, D3D11_BLEND_DESC>;
using DepthStencilState = StateObject<ID3D11DepthStencilState, D3D11_DEPTH_STENCIL_DESC>;
using RasterizerState = StateObject<ID3D11RasterizerState, D3D11_RASTERIZER_DESC>;

// A compiled stage: its code blob parsed, and the GL shader object compiled
// on the context's thread when a program first needs it.
class ShaderCore {
public:
    ShaderCore(Device* device, ShaderCode code) : code(std::move(code)), serial(device->nextSerial()) {}
    ShaderCode code;
    uint64_t serial;
    // One GL shader per stage object that feeds this one (its inputs are
    // named after its stage and take the types of its outputs), by that
    // object's serial (0 for none); 0 when the GLSL does not compile.
    std::map<uint64_t, uint32_t> glShaders;
    // Vertex shaders: one GL shader per set of attribute locations (a bit per
    // location) whose fourth component reads 1 whatever the buffer holds,
    // for B8G8R8X8 data; 0 when the GLSL does not compile.
    std::map<uint32_t, uint32_t> opaqueAlphaShaders;
    // Context's thread; 0 when the GLSL does not compile. `previous` is the
    // stage that feeds this one, of stage `previousStage` (nullptr for none).
    uint32_t compile(uint32_t previousStage, const ShaderCore* previous, uint32_t opaqueAlphaLocations = 0);
    // The GLSL text that compile hands the driver for the same arguments;
    // nothing when the stages cannot be linked (compileLog says why).
    std::optional<std::string> linkText(uint32_t previousStage, const ShaderCore* previous,
        uint32_t opaqueAlphaLocations = 0);
    // The OpenGL driver's log of the last compile that failed.
    std::string compileLog;
};

// The vertex GLSL with the four-component inputs at the given locations
// reading their stored x, y, z and a w of 1.
std::string withOpaqueAlpha(const std::string& glsl, uint32_t locations);

// A draw split into smaller ones (a pixel stage with rasterizer-ordered
// views, Draw.cpp) keeps the counts a stage reads: each GL shader adds
// these uniforms to what OpenGL counts from the start of each small draw.
// SV_PrimitiveID as a geometry, hull or domain stage reads it, and as a
// pixel stage reads it from the rasteriser (no geometry stage: the one a
// geometry stage writes counts already); SV_InstanceID as a vertex stage
// reads it. OpenGL gives a uniform no stage reads no location.
inline constexpr const char* primitiveBaseUniform = "d3dPrimitiveBase";
inline constexpr const char* rasterPrimitiveBaseUniform = "d3dRasterPrimitiveBase";
inline constexpr const char* instanceBaseUniform = "d3dInstanceBase";

// The GLSL of a stage with its reads of gl_PrimitiveID (a geometry stage's
// gl_PrimitiveIDIn) and gl_InstanceID offset by the uniforms above.
std::string withCountsOffset(const std::string& glsl, Stage stage);

// A pixel stage's GLSL with its body inside the driver's fragment shader
// interlock (GL_ARB_fragment_shader_interlock): its accesses to views are
// made in the order of the primitives.
std::string withFragmentInterlock(const std::string& glsl);

// Whether the current OpenGL context offers GL_ARB_fragment_shader_interlock.
bool hasFragmentInterlock();

template <class Interface>
class Shader final : public DeviceChild<Interface>, public ShaderCore {
public:
    Shader(Device* device, ShaderCode code, const char* typeName)
        : DeviceChild<Interface>(device, typeName), ShaderCore(device, std::move(code))
    {
    }
    ~Shader() override
    {
        this->device()->shaderDestroyed(serial);
        for (const auto& [feeding, name] : glShaders)
            if (name)
                this->device()->deleteLater([name = name] { deleteGlShader(name); });
        for (const auto& [locations, name] : opaqueAlphaShaders)
            if (name)
                this->device()->deleteLater([name = name] { deleteGlShader(name); });
    }
    static void deleteGlShader(uint32_t name);
};

using VertexShader = Shader<ID3D11VertexShader>;
using HullShader = Shader<ID3D11HullShader>;
using DomainShader = Shader<ID3D11DomainShader>;
using GeometryShader = Shader<ID3D11GeometryShader>;
using PixelShader = Shader<ID3D11PixelShader>;

// One vertex attribute as OpenGL takes it.
struct VertexAttribute {
    uint32_t location = 0;
    uint32_t slot = 0;
    uint32_t offset = 0;
    int32_t size = 4;     // components, or GL_BGRA
    uint32_t type = 0;    // GL component type
    bool normalized = false;
    bool integer = false;
    uint32_t divisor = 0; // 0 per vertex, else instances per step
};

// One element of an input layout: the semantic it gives and how its data is
// read (the attribute's location is the reading shader's).
struct InputElement {
    std::string semanticName;
    uint32_t semanticIndex = 0;
    VertexAttribute attribute;
    bool opaqueAlpha = false; // B8G8R8X8: the fourth byte is not alpha
};

// Elements are matched by semantic against the vertex shader bound at each
// draw, so one layout feeds every shader whose inputs it gives; an input it
// does not give reads (0, 0, 0, 1).
class InputLayout final : public DeviceChild<ID3D11InputLayout> {
public:
    InputLayout(Device* device, std::vector<InputElement> elements)
        : DeviceChild(device, "ID3D11InputLayout"), elements(std::move(elements)), serial(device->nextSerial())
    {
    }
    std::vector<InputElement> elements;
    uint64_t serial;
};

// The vertex-attribute description of a vertex format, or false.
bool vertexFormat(DXGI_FORMAT format, VertexAttribute& attribute);

} // namespace d3d11gl
