// D3D11CreateDevice and the device: creation entry points, format and
// feature queries, pending realisation and the live-object report.

#include "platform/d3d11/internal/Context.h"
#include "platform/d3d11/internal/Device.h"
#include "platform/d3d11/internal/Objects.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace d3d11gl {

namespace {

std::atomic<bool> repackEnabled{true};

// Installed as the OpenGL debug callback only by initialise() on a device created with the debug
// flag. It prints only errors and high-severity messages to stderr. Because initialise() also
// enables synchronous output, each message is printed during the OpenGL call that raised it.
void GLAPIENTRY debugMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message, const void*)
{
    if (type == GL_DEBUG_TYPE_ERROR || severity == GL_DEBUG_SEVERITY_HIGH)
        std::fprintf(stderr, "d3d11gl: OpenGL: %s\n", message);
}

// Tear-off of a debug device: the live-object report and an (empty) info queue.
class InfoQueue final : public ComObject<ID3D11InfoQueue> {
public:
    // Holds a reference to the device, so the device lives at least as long as this tear-off.
    explicit InfoQueue(Device* device) : device_(retain(device)) {}

    UINT64 GetNumStoredMessages() override { return device_->storedMessages().size(); }

    HRESULT GetMessage(UINT64 index, D3D11_MESSAGE* message, SIZE_T* length) override
    {
        // Works on one copy of the stored list, so the index check and the read agree even if
        // report() adds or drops messages meanwhile.
        const std::vector<Device::StoredMessage> messages = device_->storedMessages();
        if (!length || index >= messages.size())
            return E_INVALIDARG;
        const Device::StoredMessage& m = messages[size_t(index)];
        // The message text is NUL-terminated and stored right after the D3D11_MESSAGE struct in
        // the caller's block. For a 10-character text, the block needs sizeof(D3D11_MESSAGE) + 11
        // bytes.
        const SIZE_T needed = sizeof(D3D11_MESSAGE) + m.text.size() + 1;
        // A null message is the size query: *length receives the bytes needed and nothing is
        // copied.
        if (!message) {
            *length = needed;
            return S_OK;
        }
        // The caller's block must hold the struct and the text together; a shorter one is refused
        // without writing.
        if (*length < needed)
            return E_INVALIDARG;
        // The text goes just past the struct, and the message's description pointer points into
        // the same block.
        char* text = reinterpret_cast<char*>(message + 1);
        std::memcpy(text, m.text.c_str(), m.text.size() + 1);
        *message = {m.category, m.severity, D3D11_MESSAGE_ID_UNKNOWN, text, m.text.size() + 1};
        return S_OK;
    }

    void ClearStoredMessages() override { device_->clearStoredMessages(); }

private:
    Ref<Device> device_;
};

// Tear-off that Device::queryExtra hands out only when the device was created with the debug flag.
class Debug final : public ComObject<ID3D11Debug> {
public:
    explicit Debug(Device* device) : device_(retain(device)) {}
    HRESULT ReportLiveDeviceObjects(D3D11_RLDO_FLAGS flags) override
    {
        device_->reportLive(UINT(flags));
        return S_OK;
    }

protected:
    // Each query for the info queue makes a new InfoQueue over the same device store.
    void* queryExtra(REFIID riid) override
    {
        if (interfaceChainHas<ID3D11InfoQueue>(riid))
            return static_cast<ID3D11InfoQueue*>(new InfoQueue(device_.get()));
        return nullptr;
    }

private:
    Ref<Device> device_;
};

// Builds a format's D3D11 support bits from the GlFormat flags and from driver queries. The vertex
// and index bits depend only on the format, so a format with no internal format still gets them.
// The driver is queried here, so it needs a current context (initialise() supplies one).
UINT supportBits(const GlFormat& f, DXGI_FORMAT format)
{
    UINT bits = 0;
    if (f.flags & FormatVertex)
        bits |= D3D11_FORMAT_SUPPORT_IA_VERTEX_BUFFER | D3D11_FORMAT_SUPPORT_BUFFER;
    // Only R16_UINT and R32_UINT can serve as index formats.
    if (format == DXGI_FORMAT_R16_UINT || format == DXGI_FORMAT_R32_UINT)
        bits |= D3D11_FORMAT_SUPPORT_IA_INDEX_BUFFER | D3D11_FORMAT_SUPPORT_BUFFER;
    if (!f.internalFormat)
        return bits;
    struct TargetBit {
        GLenum target;
        UINT bit;
    };
    const TargetBit targets[] = {{GL_TEXTURE_1D, D3D11_FORMAT_SUPPORT_TEXTURE1D},
        {GL_TEXTURE_2D, D3D11_FORMAT_SUPPORT_TEXTURE2D}, {GL_TEXTURE_3D, D3D11_FORMAT_SUPPORT_TEXTURE3D},
        {GL_TEXTURE_CUBE_MAP, D3D11_FORMAT_SUPPORT_TEXTURECUBE}};
    for (const TargetBit& t : targets) {
        // Block-compressed formats exist only as 2D images (and cube faces);
        // depth formats have no 3D form in either API.
        if ((f.flags & FormatCompressed) && (t.target == GL_TEXTURE_1D || t.target == GL_TEXTURE_3D))
            continue;
        if ((f.flags & FormatDepth) && t.target == GL_TEXTURE_3D)
            continue;
        GLint supported = GL_FALSE;
        glGetInternalformativ(t.target, f.internalFormat, GL_INTERNALFORMAT_SUPPORTED, 1, &supported);
        if (supported == GL_TRUE)
            bits |= t.bit;
    }
    // Every shader, mip, sample and render bit below requires 2D texture support.
    if (!(bits & D3D11_FORMAT_SUPPORT_TEXTURE2D))
        return bits;
    bits |= D3D11_FORMAT_SUPPORT_SHADER_LOAD | D3D11_FORMAT_SUPPORT_MIP;
    GLint filter = GL_NONE;
    glGetInternalformativ(GL_TEXTURE_2D, f.internalFormat, GL_FILTER, 1, &filter);
    // Sampling is offered only when the driver filters the format and it is not an integer format.
    if (filter != GL_NONE && !(f.flags & FormatInteger))
        bits |= D3D11_FORMAT_SUPPORT_SHADER_SAMPLE;
    // Depth formats count as depth-stencil, not render targets. Compressed formats get neither
    // bit.
    if (f.flags & FormatDepth) {
        bits |= D3D11_FORMAT_SUPPORT_DEPTH_STENCIL;
    } else if (!(f.flags & FormatCompressed)) {
        GLint renderable = GL_NONE;
        glGetInternalformativ(GL_TEXTURE_2D, f.internalFormat, GL_FRAMEBUFFER_RENDERABLE, 1, &renderable);
        if (renderable != GL_NONE)
            bits |= D3D11_FORMAT_SUPPORT_RENDER_TARGET | ((f.flags & FormatInteger) ? 0 : D3D11_FORMAT_SUPPORT_BLENDABLE);
    }
    return bits;
}

// Moves the creation reference into *out. With a null out, the object is released and S_FALSE is
// returned, so nothing outlives a validate-only call.
template <class T, class Interface>
HRESULT hand(T* object, Interface** out)
{
    if (!out) { // Direct3D's "validate only" form
        object->Release();
        return S_FALSE;
    }
    *out = object;
    return S_OK;
}

} // namespace

// Read by bindResources for each draw; when off, a constant buffer is bound as it is, without
// repacking.
void setConstantRepackEnabled(bool enabled) { repackEnabled = enabled; }
bool constantRepackEnabled() { return repackEnabled; }

// contextThread_ records the thread that constructs the device.
Device::Device(std::unique_ptr<GlContext> gl, UINT flags, D3D_FEATURE_LEVEL level)
    : gl_(std::move(gl)), flags_(flags), level_(level), contextThread_(std::this_thread::get_id())
{
}

// Runs queued realisations and deletions while the OpenGL context still exists. The gl_ member,
// and with it the context, is destroyed only after this body.
Device::~Device()
{
    gl_->makeCurrent();
    flushPending();
}

// Steps run in order: make the context current, check the version, set up debug output and global
// state, fill the format table, then create the immediate context. The format queries and the
// immediate context both need the current context.
bool Device::initialise(std::string& error)
{
    if (!gl_->makeCurrent()) {
        error = "cannot make the OpenGL context current";
        return false;
    }
    // libepoxy reports the version times ten, so OpenGL 4.5 is 45.
    if (epoxy_gl_version() < 45) {
        error = "OpenGL 4.5 is required";
        return false;
    }
    if (flags_ & D3D11_CREATE_DEVICE_DEBUG) {
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(debugMessage, nullptr);
    }
    // Direct3D's conventions: the window origin at the top left (memory row 0
    // on top, so viewports, scissors, texture rows and cube faces need no
    // flipping) and depth 0..1.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // A value that is not interpolated (`nointerpolation`, integers) comes
    // from a primitive's leading vertex, its first; OpenGL's default is the
    // last.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // With alignment 1, rows of any byte width are packed tightly. A 3-pixel R8 row is 3 bytes,
    // not padded to 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glEnable(GL_FRAMEBUFFER_SRGB);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    // One entry per DXGI_FORMAT value from 0 up to the table's size; CheckFormatSupport reads this
    // table later.
    for (uint32_t i = 0; i < formatSupport_.size(); ++i)
        formatSupport_[i] = supportBits(glFormat(DXGI_FORMAT(i)), DXGI_FORMAT(i));
    // This object starts with one reference. D3D11CreateDevice drops that reference after taking
    // its own through GetImmediateContext2.
    context_ = new ImmediateContext(this);
    return true;
}

void Device::report(D3D11_MESSAGE_CATEGORY category, D3D11_MESSAGE_SEVERITY severity, const std::string& text)
{
    // Messages are stored only on a debug device, so elsewhere the info queue stays empty.
    if (!(flags_ & D3D11_CREATE_DEVICE_DEBUG))
        return;
    std::lock_guard lock(messagesMutex_);
    // The store keeps at most the default limit; at the limit the oldest message is dropped first.
    if (messages_.size() >= D3D11_INFO_QUEUE_DEFAULT_MESSAGE_COUNT_LIMIT)
        messages_.pop_front();
    messages_.push_back({category, severity, text});
}

std::vector<Device::StoredMessage> Device::storedMessages()
{
    std::lock_guard lock(messagesMutex_);
    return {messages_.begin(), messages_.end()};
}

void Device::clearStoredMessages()
{
    std::lock_guard lock(messagesMutex_);
    messages_.clear();
}

void* Device::queryExtra(REFIID riid)
{
    // ID3D11Debug is offered only to a debug device; other devices answer it with nullptr.
    if ((flags_ & D3D11_CREATE_DEVICE_DEBUG) && interfaceChainHas<ID3D11Debug>(riid))
        return static_cast<ID3D11Debug*>(new Debug(this));
    return nullptr;
}

// Realises at once when called on the context's thread and the context can be made current.
// Otherwise the object gets an extra reference and waits in pending_. That reference keeps it
// alive until flushPending realises and releases it.
void Device::realiseOrQueue(Realisable* object)
{
    if (onContextThread() && gl_->makeCurrent()) {
        object->realise();
        return;
    }
    object->addRef();
    std::lock_guard lock(pendingMutex_);
    pending_.push_back(object);
}

// Swaps both queues out under the lock and runs them outside it, so realise, release and the
// deleters can queue more work. Such new work waits for the next flush. Realisations run before
// deletions.
void Device::flushPending()
{
    std::vector<Realisable*> pending;
    std::vector<std::function<void()>> deletions;
    {
        std::lock_guard lock(pendingMutex_);
        pending.swap(pending_);
        deletions.swap(deletions_);
    }
    for (Realisable* object : pending) {
        object->realise();
        object->release(); // may queue deletions, handled at the next flush
    }
    for (auto& deletion : deletions)
        deletion();
}

// Like realiseOrQueue: the deleter runs now on the context's thread with a current context, else
// waits for flushPending.
void Device::deleteLater(std::function<void()> deleter)
{
    if (onContextThread() && gl_->makeCurrent()) {
        deleter();
        return;
    }
    std::lock_guard lock(pendingMutex_);
    deletions_.push_back(std::move(deleter));
}

// Records a destroyed shader's serial. The shader serials make up the program-cache keys that
// program() builds.
void Device::shaderDestroyed(uint64_t serial)
{
    std::lock_guard lock(pendingMutex_);
    destroyedShaders_.push_back(serial);
}

std::vector<uint64_t> Device::takeDestroyedShaders()
{
    std::lock_guard lock(pendingMutex_);
    // Hands over the serials and leaves the list empty, so each serial is taken once.
    return std::exchange(destroyedShaders_, {});
}

void Device::registerLive(LiveObject* object)
{
    std::lock_guard lock(liveMutex_);
    live_.insert(object);
}

void Device::unregisterLive(LiveObject* object)
{
    std::lock_guard lock(liveMutex_);
    live_.erase(object);
}

// Prints the count of registered objects, and with D3D11_RLDO_DETAIL one line per object. The lock
// keeps the set from changing while it is printed.
void Device::reportLive(UINT flags)
{
    std::lock_guard lock(liveMutex_);
    std::fprintf(stderr, "D3D11 live device objects: %zu\n", live_.size());
    if (flags & D3D11_RLDO_DETAIL)
        for (LiveObject* object : live_)
            std::fprintf(stderr, "  %s\n", object->describe().c_str());
}

void Device::contextDestroyed(ImmediateContext* context)
{
    std::lock_guard lock(contextMutex_);
    // Clears the pointer only when the dying context is the current one, so a replacement made
    // meanwhile stays.
    if (context_ == context)
        context_ = nullptr;
}

void Device::GetImmediateContext(ID3D11DeviceContext** context)
{
    ID3D11DeviceContext2* c = nullptr;
    GetImmediateContext2(&c);
    *context = c;
}

void Device::GetImmediateContext1(ID3D11DeviceContext1** context)
{
    ID3D11DeviceContext2* c = nullptr;
    GetImmediateContext2(&c);
    *context = c;
}

// A count above 1 after AddRef means another reference still exists. The added reference then
// belongs to the caller.
void Device::GetImmediateContext2(ID3D11DeviceContext2** context)
{
    std::lock_guard lock(contextMutex_);
    if (context_ && context_->AddRef() > 1) {
        *context = context_;
        return;
    }
    // The last reference was dropped (the context is on its way out or
    // gone): a fresh context with the default state.
    context_ = new ImmediateContext(this);
    *context = context_;
}

HRESULT Device::CheckFormatSupport(DXGI_FORMAT format, UINT* support)
{
    if (!support)
        return E_INVALIDARG;
    *support = uint32_t(format) < formatSupport_.size() ? formatSupport_[format] : 0;
    return *support ? S_OK : E_FAIL;
}

HRESULT Device::CheckFeatureSupport(D3D11_FEATURE feature, void* data, UINT size)
{
    // Only the threading feature is answered; every other feature, a null pointer or a wrong size
    // gives E_INVALIDARG.
    if (feature != D3D11_FEATURE_THREADING || !data || size != sizeof(D3D11_FEATURE_DATA_THREADING))
        return E_INVALIDARG;
    auto* threading = static_cast<D3D11_FEATURE_DATA_THREADING*>(data);
    threading->DriverConcurrentCreates = TRUE; // creation from any thread (realised on the context's thread)
    threading->DriverCommandLists = FALSE;     // no deferred contexts
    return S_OK;
}

HRESULT Device::CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* data, ID3D11Buffer** out)
{
    if (out)
        *out = nullptr;
    // A zero size is refused, as is an immutable buffer without initial data.
    if (!desc || desc->ByteWidth == 0 || (desc->Usage == D3D11_USAGE_IMMUTABLE && (!data || !data->pSysMem)))
        return E_INVALIDARG;
    if (desc->Usage == D3D11_USAGE_DYNAMIC && !(desc->CPUAccessFlags & D3D11_CPU_ACCESS_WRITE))
        return E_INVALIDARG;
    // A constant buffer must be a multiple of 16 bytes, up to 65536. A width of 80 passes, while
    // 72 fails.
    if ((desc->BindFlags & D3D11_BIND_CONSTANT_BUFFER) && (desc->ByteWidth % 16 != 0 || desc->ByteWidth > 65536))
        return E_INVALIDARG;
    // The buffer gets the initial data pointer here and is realised now or queued.
    auto* buffer = new Buffer(this, *desc, data ? data->pSysMem : nullptr);
    realiseOrQueue(buffer);
    return hand(buffer, out);
}

namespace {

// Counts halvings of the largest extent down to 1, plus one. For 256×100×1: 256, 128, 64, 32, 16,
// 8, 4, 2, 1 gives 9 levels.
uint32_t fullMips(uint32_t w, uint32_t h, uint32_t d)
{
    uint32_t m = 1;
    for (uint32_t s = std::max({w, h, d}); s > 1; s >>= 1)
        ++m;
    return m;
}

// A mip count of 0 in `shape` asks for the full chain; the count is resolved
// here and the texture's desc reports it.
template <class TextureType, class Desc, class Interface>
HRESULT createTexture(Device* device, Desc desc, TextureCore::Shape shape,
    const D3D11_SUBRESOURCE_DATA* data, Interface** out, const char* typeName)
{
    if (out)
        *out = nullptr;
    if (shape.mips == 0)
        shape.mips = fullMips(shape.width, shape.height, shape.depth);
    // The count is resolved before the desc is stored, so GetDesc reports the real number of
    // levels.
    desc.MipLevels = shape.mips;
    if (desc.Usage == D3D11_USAGE_IMMUTABLE && !data)
        return E_INVALIDARG;
    // Shape validation also learns whether initial data comes with it.
    HRESULT hr = TextureCore::validate(shape, data != nullptr);
    if (FAILED(hr))
        return hr;
    auto* texture = new TextureType(device, desc, shape, typeName);
    // Storage waits for first use only for a texture without initial data that
    // TextureCore::waitsForUse accepts. bindFramebuffer in the draw code checks waitingForUse for
    // depth buffers.
    texture->storageOnFirstUse = !data && TextureCore::waitsForUse(shape, texture->storage);
    if (texture->storageOnFirstUse) {
        // Made where it is first used, on the context's thread.
    } else if (device->onContextThread() && device->makeCurrent()) {
        texture->realiseFrom(device, data);
    } else {
        // The path for other threads: the initial data goes with the texture, and flushPending
        // realises it later.
        texture->takeInitialData(data);
        device->realiseOrQueue(texture);
    }
    return hand(texture, out);
}

} // namespace

HRESULT Device::CreateTexture1D(const D3D11_TEXTURE1D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture1D** out)
{
    if (!desc)
        return E_INVALIDARG;
    // A 1D shape sets no height or depth; its array size becomes the layer count.
    TextureCore::Shape s;
    s.dimension = D3D11_RESOURCE_DIMENSION_TEXTURE1D;
    s.width = desc->Width;
    s.mips = desc->MipLevels;
    s.layers = desc->ArraySize;
    s.format = desc->Format;
    s.bindFlags = desc->BindFlags;
    return createTexture<Texture1D>(this, *desc, s, data, out, "ID3D11Texture1D");
}

HRESULT Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture2D** out)
{
    // One sample per pixel: a pixel stage's render-target sample queries
    // are compiled to answer so (sampleQueryStandIns in the HLSL compiler).
    if (!desc || desc->SampleDesc.Count != 1)
        return E_INVALIDARG;
    TextureCore::Shape s;
    s.dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
    s.width = desc->Width;
    s.height = desc->Height;
    s.mips = desc->MipLevels;
    s.layers = desc->ArraySize;
    s.format = desc->Format;
    s.bindFlags = desc->BindFlags;
    s.cube = (desc->MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) != 0;
    return createTexture<Texture2D>(this, *desc, s, data, out, "ID3D11Texture2D");
}

HRESULT Device::CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture3D** out)
{
    if (!desc)
        return E_INVALIDARG;
    // A 3D shape has depth instead of layers; a 3D desc has no array size.
    TextureCore::Shape s;
    s.dimension = D3D11_RESOURCE_DIMENSION_TEXTURE3D;
    s.width = desc->Width;
    s.height = desc->Height;
    s.depth = desc->Depth;
    s.mips = desc->MipLevels;
    s.format = desc->Format;
    s.bindFlags = desc->BindFlags;
    return createTexture<Texture3D>(this, *desc, s, data, out, "ID3D11Texture3D");
}

template <class ShaderType, class Interface>
HRESULT Device::createShader(const void* code, SIZE_T length, uint32_t stage, Interface** out)
{
    if (out)
        *out = nullptr;
    if (!code)
        return E_INVALIDARG;
    // Parses the bytecode into stage, code and reflection. An unparsable blob gives no value.
    auto parsed = parseShaderCode({static_cast<const uint8_t*>(code), length});
    // Bytecode of another stage is refused; pixel code passed to CreateVertexShader gives
    // E_INVALIDARG.
    if (!parsed || uint32_t(parsed->stage) != stage)
        return E_INVALIDARG;
    // Indexed by the stage numbers 0 to 4 that the Create*Shader wrappers pass.
    static const char* const names[] = {"ID3D11VertexShader", "ID3D11HullShader", "ID3D11DomainShader",
        "ID3D11GeometryShader", "ID3D11PixelShader"};
    return hand(new ShaderType(this, std::move(*parsed), names[stage]), out);
}

HRESULT Device::CreateVertexShader(const void* c, SIZE_T n, ID3D11ClassLinkage*, ID3D11VertexShader** out)
{
    return createShader<VertexShader>(c, n, 0, out);
}
HRESULT Device::CreateHullShader(const void* c, SIZE_T n, ID3D11ClassLinkage*, ID3D11HullShader** out)
{
    return createShader<HullShader>(c, n, 1, out);
}
HRESULT Device::CreateDomainShader(const void* c, SIZE_T n, ID3D11ClassLinkage*, ID3D11DomainShader** out)
{
    return createShader<DomainShader>(c, n, 2, out);
}
HRESULT Device::CreateGeometryShader(const void* c, SIZE_T n, ID3D11ClassLinkage*, ID3D11GeometryShader** out)
{
    return createShader<GeometryShader>(c, n, 3, out);
}
HRESULT Device::CreatePixelShader(const void* c, SIZE_T n, ID3D11ClassLinkage*, ID3D11PixelShader** out)
{
    return createShader<PixelShader>(c, n, 4, out);
}

HRESULT Device::CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** out)
{
    if (out)
        *out = nullptr;
    if (!desc)
        return E_INVALIDARG;
    // State objects are built directly, with no realisation step; only samplers go through
    // realiseOrQueue.
    return hand(new BlendState(this, *desc, "ID3D11BlendState"), out);
}

HRESULT Device::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** out)
{
    if (out)
        *out = nullptr;
    if (!desc)
        return E_INVALIDARG;
    return hand(new DepthStencilState(this, *desc, "ID3D11DepthStencilState"), out);
}

HRESULT Device::CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** out)
{
    if (out)
        *out = nullptr;
    // The fill and cull modes must lie inside their enum ranges.
    if (!desc || desc->FillMode < D3D11_FILL_WIREFRAME || desc->FillMode > D3D11_FILL_SOLID
        || desc->CullMode < D3D11_CULL_NONE || desc->CullMode > D3D11_CULL_BACK)
        return E_INVALIDARG;
    return hand(new RasterizerState(this, *desc, "ID3D11RasterizerState"), out);
}

HRESULT Device::CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** out)
{
    if (out)
        *out = nullptr;
    // Anisotropy above 16 is refused; of the address modes, only AddressU is range-checked.
    if (!desc || desc->MaxAnisotropy > 16 || desc->AddressU < D3D11_TEXTURE_ADDRESS_WRAP
        || desc->AddressU > D3D11_TEXTURE_ADDRESS_MIRROR_ONCE)
        return E_INVALIDARG;
    auto* sampler = new SamplerState(this, *desc);
    realiseOrQueue(sampler);
    return hand(sampler, out);
}

} // namespace d3d11gl

using namespace d3d11gl;

HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, void* software, UINT flags,
    const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT sdkVersion, ID3D11Device** device,
    D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context)
{
    if (device)
        *device = nullptr;
    if (context)
        *context = nullptr;
    // Only the current SDK version and no software module are accepted.
    if (sdkVersion != D3D11_SDK_VERSION || software)
        return E_INVALIDARG;
    // Either an adapter with DRIVER_TYPE_UNKNOWN, or no adapter with an explicit type; any other
    // pairing is invalid.
    if ((adapter && driverType != D3D_DRIVER_TYPE_UNKNOWN) || (!adapter && driverType == D3D_DRIVER_TYPE_UNKNOWN))
        return E_INVALIDARG;
    // Of the explicit types, only hardware is accepted.
    if (driverType != D3D_DRIVER_TYPE_UNKNOWN && driverType != D3D_DRIVER_TYPE_HARDWARE)
        return DXGI_ERROR_UNSUPPORTED;
    // This OpenGL runs every level up to 11_1; the first requested level is granted.
    D3D_FEATURE_LEVEL chosen = D3D_FEATURE_LEVEL_11_0;
    // The first level from 9_1 to 11_1 is chosen; unknown levels before it are skipped. For {12_0,
    // 11_0} the choice is 11_0, and a list with no known level fails. With no list, the default
    // 11_0 stands.
    if (levels && levelCount > 0) {
        bool known = false;
        for (UINT i = 0; i < levelCount && !known; ++i) {
            if (levels[i] >= D3D_FEATURE_LEVEL_9_1 && levels[i] <= D3D_FEATURE_LEVEL_11_1) {
                chosen = levels[i];
                known = true;
            }
        }
        if (!known)
            return E_INVALIDARG;
    }
    // No compiler helper starts here: a program's own shaders come from its
    // build and shaders compiled before from the cache (ShaderCache.h), and a
    // helper, which loads the OpenGL driver and readies its compilers, takes
    // processor time the start needs (the program has two cores at worst).
    // The first compile that needs one starts it; it stays for later ones.
    std::string error;
    // The debug flag also asks for a debug OpenGL context.
    std::unique_ptr<GlContext> gl = createGlContext((flags & D3D11_CREATE_DEVICE_DEBUG) != 0, error);
    if (!gl) {
        std::fprintf(stderr, "d3d11gl: %s\n", error.c_str());
        return DXGI_ERROR_UNSUPPORTED;
    }
    auto* d = new Device(std::move(gl), flags, chosen);
    if (!d->initialise(error)) {
        std::fprintf(stderr, "d3d11gl: %s\n", error.c_str());
        // On failure, this drops the only reference to the half-made device.
        d->Release();
        return DXGI_ERROR_UNSUPPORTED;
    }
    if (level)
        *level = chosen;
    // initialise() made the context; hand out (or drop) the references.
    ID3D11DeviceContext2* c = nullptr;
    // The context holds initialise()'s reference, so AddRef yields 2 and the existing context is
    // returned.
    d->GetImmediateContext2(&c);
    c->Release(); // the reference initialise() took
    if (context)
        *context = c;
    else
        c->Release();
    // The creation reference goes to the caller, or is dropped when no device pointer was asked
    // for.
    if (device)
        *device = d;
    else
        d->Release();
    return S_OK;
}
