// The immediate context's state setters, maps, clears and annotations.

#include "platform/d3d11/internal/Context.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cwchar>

namespace d3d11gl {

namespace {

// Annotation events as OpenGL debug groups, a tear-off of the context.
class Annotation final : public ComObject<ID3DUserDefinedAnnotation> {
public:
    // The annotation holds a retained reference to its context, so the context stays alive for as
    // long as any annotation that queryExtra handed out.
    explicit Annotation(ImmediateContext* context) : context_(retain(context)) {}
    INT BeginEvent(LPCWSTR name) override
    {
        // Each wchar_t is encoded separately. A surrogate pair arrives as two halves in
        // 0xD800–0xDFFF, and each half becomes U+FFFD. A null name gives an empty group name.
        std::string utf8;
        for (const wchar_t* p = name; p && *p; ++p)
            appendUtf8(utf8, uint32_t(*p));
        // Returns the depth before the push, or -1 when the context could not be made current.
        return context_->pushGroup(utf8);
    }
    // Returns the depth left after the pop, or -1 when no group is open or begin fails.
    INT EndEvent() override { return context_->popGroup(); }

private:
    static void appendUtf8(std::string& out, uint32_t c)
    {
        // Values past U+10FFFF and lone surrogates are replaced before encoding, so the four-byte
        // branch never sees more than 21 bits.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }

    Ref<ImmediateContext> context_;
};

// Every binding setter below stores the objects it is given through this helper, passing true to
// the Ref constructor.
template <class T>
Ref<T> retained(T* p)
{
    return Ref<T>(p, true);
}

// Points one of the clear framebuffers at a view's subresource (every layer
// of it when the view is layered). Clears in Direct3D ignore the scissor.
void attachClearTarget(GLuint fbo, GLenum point, const Attachment& a, GLenum drawBuffer)
{
    attachToFramebuffer(fbo, point, a);
    // Depth clears pass GL_NONE here, so their framebuffer has no colour draw buffer. The disabled
    // scissor test stays disabled on the GL context after the clear returns.
    glNamedFramebufferDrawBuffer(fbo, drawBuffer);
    glDisable(GL_SCISSOR_TEST);
}

} // namespace

ImmediateContext::ImmediateContext(Device* device) : DeviceChild(device, "ID3D11DeviceContext")
{
    // GL objects are created in whatever GL context is current, so the device's context must be
    // made current before anything is created.
    device->makeCurrent();
    glCreateVertexArrays(1, &vao_);
    glCreateFramebuffers(1, &drawFbo_);
    glCreateFramebuffers(1, &clearColorFbo_);
    glCreateFramebuffers(1, &clearDepthFbo_);
    // Direct3D's default sampler: linear filtering, clamped.
    D3D11_SAMPLER_DESC linear{D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP,
        D3D11_TEXTURE_ADDRESS_CLAMP, 0, 1, D3D11_COMPARISON_NEVER, {1, 1, 1, 1}, -3.402823466e+38f, 3.402823466e+38f};
    glCreateSamplers(1, &defaultSampler_);
    SamplerState::apply(defaultSampler_, linear);
    // Textures only read with Load: point sampling keeps integer textures complete.
    D3D11_SAMPLER_DESC point = linear;
    point.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    glCreateSamplers(1, &pointSampler_);
    SamplerState::apply(pointSampler_, point);
    // The 64 KiB uniform buffer is zero-filled once at creation and never written again in this
    // file.
    glCreateBuffers(1, &dummyUbo_);
    std::vector<uint8_t> zeros(65536, 0);
    glNamedBufferData(dummyUbo_, GLsizeiptr(zeros.size()), zeros.data(), GL_STATIC_DRAW);
}

ImmediateContext::~ImmediateContext()
{
    Device* d = device();
    // Cached programs and their per-block uniform buffers are deleted first, then the context's
    // own objects. The device is told last, while its GL context is still current.
    d->makeCurrent();
    for (auto& [key, p] : programs_) {
        for (Program::Block& b : p->blocks)
            if (b.ubo)
                glDeleteBuffers(1, &b.ubo);
        glDeleteProgram(p->gl);
    }
    glDeleteVertexArrays(1, &vao_);
    GLuint fbos[] = {drawFbo_, clearColorFbo_, clearDepthFbo_};
    glDeleteFramebuffers(3, fbos);
    GLuint samplers[] = {defaultSampler_, pointSampler_};
    glDeleteSamplers(2, samplers);
    glDeleteBuffers(1, &dummyUbo_);
    d->contextDestroyed(this);
}

void* ImmediateContext::queryExtra(REFIID riid)
{
    // Each query for the annotation interface allocates a new Annotation. Any other IID yields
    // nullptr.
    if (interfaceChainHas<ID3DUserDefinedAnnotation>(riid))
        return static_cast<ID3DUserDefinedAnnotation*>(new Annotation(this));
    return nullptr;
}

int ImmediateContext::pushGroup(const std::string& name)
{
    if (!begin())
        return -1;
    glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, GLsizei(name.size()), name.c_str());
    // The first push returns 0 and leaves the depth at 1; a second push returns 1.
    return groupDepth_++;
}

int ImmediateContext::popGroup()
{
    // The depth is checked before begin, so an unmatched pop does no device work and
    // glPopDebugGroup is never called on an empty stack.
    if (groupDepth_ == 0 || !begin())
        return -1;
    glPopDebugGroup();
    return --groupDepth_;
}

// Every GL-touching call in this file goes through begin. It makes the device current, flushes the
// device's pending work, then drops cached programs whose shaders were destroyed. It returns false
// only when makeCurrent fails, and callers then skip their GL work.
bool ImmediateContext::begin()
{
    Device* d = device();
    if (!d->makeCurrent())
        return false;
    d->flushPending();
    if (std::vector<uint64_t> gone = d->takeDestroyedShaders(); !gone.empty())
        dropProgramsOf(gone);
    return true;
}

// Programs linked from shader objects that no longer exist are never used
// again (serials are not reused); a program that recompiles its shaders
// would otherwise collect them.
void ImmediateContext::dropProgramsOf(const std::vector<uint64_t>& shaderSerials)
{
    // The loop advances through erase's returned iterator, so removing an entry does not
    // invalidate the loop.
    for (auto it = programs_.begin(); it != programs_.end();) {
        bool stale = false;
        // Zero serials never match. For example, a key with serials {7, 0, 12} and a destroyed
        // list {12} is stale, while {7, 0} is not.
        for (uint64_t serial : it->first.serials)
            stale = stale || (serial && std::find(shaderSerials.begin(), shaderSerials.end(), serial) != shaderSerials.end());
        if (!stale) {
            ++it;
            continue;
        }
        for (Program::Block& b : it->second->blocks)
            if (b.ubo)
                glDeleteBuffers(1, &b.ubo);
        glDeleteProgram(it->second->gl);
        it = programs_.erase(it);
    }
}

// Writes are clipped to the slot count. With 16 slots, start 14 and n 4 writes only slots 14 and
// 15. A null array unbinds the whole range. The view and sampler setters follow the same rule.
void ImmediateContext::setBuffers(uint32_t stage, UINT start, UINT n, ID3D11Buffer* const* b)
{
    auto& slots = stages_[stage].buffers;
    for (UINT i = 0; i < n && start + i < slots.size(); ++i)
        slots[start + i] = retained(b ? b[i] : nullptr);
}

void ImmediateContext::setViews(uint32_t stage, UINT start, UINT n, ID3D11ShaderResourceView* const* v)
{
    auto& slots = stages_[stage].views;
    for (UINT i = 0; i < n && start + i < slots.size(); ++i)
        slots[start + i] = retained(v ? v[i] : nullptr);
}

void ImmediateContext::setSamplers(uint32_t stage, UINT start, UINT n, ID3D11SamplerState* const* s)
{
    auto& slots = stages_[stage].samplers;
    for (UINT i = 0; i < n && start + i < slots.size(); ++i)
        slots[start + i] = retained(s ? s[i] : nullptr);
}

void ImmediateContext::setShader(uint32_t stage, ID3D11DeviceChild* shader)
{
    stages_[stage].shader = retained(shader);
    // The ShaderCore pointer is set together with the reference, so the two always describe the
    // same shader. It is null when the object is not a ShaderCore.
    stages_[stage].core = shader ? dynamic_cast<ShaderCore*>(shader) : nullptr;
}

void ImmediateContext::IASetInputLayout(ID3D11InputLayout* layout) { layout_ = retained(layout); }

void ImmediateContext::IASetVertexBuffers(UINT start, UINT n, ID3D11Buffer* const* b, const UINT* strides, const UINT* offsets)
{
    for (UINT i = 0; i < n && start + i < vertexBuffers_.size(); ++i) {
        vertexBuffers_[start + i] = retained(b ? b[i] : nullptr);
        // When the strides or offsets array is null, each affected slot gets zero.
        strides_[start + i] = strides ? strides[i] : 0;
        offsets_[start + i] = offsets ? offsets[i] : 0;
    }
}

void ImmediateContext::IASetIndexBuffer(ID3D11Buffer* b, DXGI_FORMAT format, UINT offset)
{
    indexBuffer_ = retained(b);
    indexFormat_ = format;
    indexOffset_ = offset;
}

void ImmediateContext::OMSetRenderTargets(UINT n, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* dsv)
{
    // A count above the limit is clamped. All slots from the clamped count upward are cleared, so
    // no earlier target stays bound.
    renderTargetCount_ = std::min<UINT>(n, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT);
    for (UINT i = 0; i < renderTargets_.size(); ++i)
        renderTargets_[i] = retained(i < renderTargetCount_ && views ? views[i] : nullptr);
    depthStencil_ = retained(dsv);
    framebufferDirty_ = true;
}

void ImmediateContext::OMSetRenderTargetsAndUnorderedAccessViews(UINT n, ID3D11RenderTargetView* const* views,
    ID3D11DepthStencilView* dsv, UINT start, UINT count, ID3D11UnorderedAccessView* const* uavs,
    const UINT* initialCounts)
{
    // Either sentinel leaves that half of the binding untouched.
    const bool keepTargets = n == D3D11_KEEP_RENDER_TARGETS_AND_DEPTH_STENCIL;
    const bool keepViews = count == D3D11_KEEP_UNORDERED_ACCESS_VIEWS;
    // The views share their slots with the render targets, after them.
    if ((!keepTargets && n > D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT)
        || (!keepViews && (start > D3D11_PS_CS_UAV_REGISTER_COUNT || count > D3D11_PS_CS_UAV_REGISTER_COUNT - start
                              || (!keepTargets && count > 0 && start < n)))) {
        device()->report(D3D11_MESSAGE_CATEGORY_STATE_SETTING, D3D11_MESSAGE_SEVERITY_ERROR,
            "ID3D11DeviceContext::OMSetRenderTargetsAndUnorderedAccessViews: the unordered access views must take "
            "slots after the render targets and before " + std::to_string(D3D11_PS_CS_UAV_REGISTER_COUNT)
                + "; nothing is bound");
        return;
    }
    // Validation comes first, so a rejected call changes no binding at all.
    if (!keepTargets)
        OMSetRenderTargets(n, views, dsv);
    if (keepViews)
        return;
    // Every slot is rewritten, and those outside start..start+count-1 are cleared. With start 3
    // and count 2, slots 3 and 4 take uavs[0] and uavs[1].
    for (UINT i = 0; i < unorderedViews_.size(); ++i)
        unorderedViews_[i] = retained(i >= start && i - start < count && uavs ? uavs[i - start] : nullptr);
    // A counted view's counter starts at its initial count; -1 keeps it.
    for (UINT i = 0; i < count && uavs && initialCounts; ++i) {
        if (!uavs[i] || initialCounts[i] == UINT(-1))
            continue;
        D3D11_UNORDERED_ACCESS_VIEW_DESC desc{};
        uavs[i]->GetDesc(&desc);
        if (desc.ViewDimension == D3D11_UAV_DIMENSION_BUFFER)
            static_cast<BufferUnorderedAccessView*>(uavs[i])->setCount(initialCounts[i]);
    }
}

void ImmediateContext::OMSetBlendState(ID3D11BlendState* s, const FLOAT factor[4], UINT mask)
{
    blend_ = retained(s);
    for (int i = 0; i < 4; ++i)
        blendFactor_[i] = factor ? factor[i] : 1.0f;
    sampleMask_ = mask;
}

void ImmediateContext::OMSetDepthStencilState(ID3D11DepthStencilState* s, UINT ref)
{
    depthState_ = retained(s);
    stencilRef_ = ref;
}

void ImmediateContext::RSSetState(ID3D11RasterizerState* s) { raster_ = retained(s); }

void ImmediateContext::RSSetViewports(UINT n, const D3D11_VIEWPORT* v)
{
    // A count above capacity, or a null array with a nonzero count, leaves the previous viewports
    // in place. Otherwise the array is zeroed first, so slots past n keep nothing old, and n 0
    // clears them all.
    if (n > viewports_.size() || (n > 0 && !v))
        return;
    viewports_ = {};
    std::copy(v, v + n, viewports_.begin());
}

void ImmediateContext::RSSetScissorRects(UINT n, const D3D11_RECT* r)
{
    // The scissors follow the same rule as the viewports.
    if (n > scissors_.size() || (n > 0 && !r))
        return;
    scissors_ = {};
    std::copy(r, r + n, scissors_.begin());
}

HRESULT ImmediateContext::Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT, D3D11_MAPPED_SUBRESOURCE* mapped)
{
    // Zeroing the output first means a caller never reads a stale pointer on failure.
    if (mapped)
        *mapped = {};
    Buffer* b = resource ? bufferOf(resource) : nullptr;
    // Only whole-buffer write-discard maps of dynamic buffers are accepted. The argument checks
    // come before begin, so bad arguments return E_INVALIDARG even when the context cannot be made
    // current.
    if (!b || !mapped || subresource != 0 || type != D3D11_MAP_WRITE_DISCARD || b->desc().Usage != D3D11_USAGE_DYNAMIC)
        return E_INVALIDARG;
    if (!begin())
        return E_FAIL;
    mapped->pData = b->map();
    // Both pitches report the whole buffer width.
    mapped->RowPitch = b->desc().ByteWidth;
    mapped->DepthPitch = b->desc().ByteWidth;
    return S_OK;
}

void ImmediateContext::Unmap(ID3D11Resource* resource, UINT subresource)
{
    Buffer* b = resource ? bufferOf(resource) : nullptr;
    // The map type is not checked here. Any call that does not match is ignored silently.
    if (!b || subresource != 0 || b->desc().Usage != D3D11_USAGE_DYNAMIC || !begin())
        return;
    b->unmap();
}

void ImmediateContext::UpdateSubresource(ID3D11Resource* resource, UINT subresource, const D3D11_BOX* box,
    const void* data, UINT rowPitch, UINT depthPitch)
{
    TextureCore* t = resource ? textureOf(resource) : nullptr;
    // Only updates of a whole subresource are done, for resources that textureOf resolves. A call
    // with any box, or with no data, does nothing.
    if (!t || box || !data || !begin())
        return;
    t->updateSubresource(device(), subresource, data, rowPitch, depthPitch);
}

void ImmediateContext::ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT color[4])
{
    auto* v = dynamic_cast<RenderTargetView*>(view);
    if (!v || !color || !begin())
        return;
    // The clear uses its own framebuffer, so the bound render targets and the draw framebuffer
    // stay untouched.
    attachClearTarget(clearColorFbo_, GL_COLOR_ATTACHMENT0, v->attachment(), GL_COLOR_ATTACHMENT0);
    // Clears in Direct3D ignore the write mask too.
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const GlFormat& f = glFormat(v->format());
    // Integer formats need the integer clear entry points, and the signedness is chosen from the
    // GL type. Casting truncates the float values, so 3.7 becomes 3.
    if (f.flags & FormatInteger) {
        if (f.type == GL_BYTE || f.type == GL_SHORT || f.type == GL_INT) {
            GLint values[4] = {GLint(color[0]), GLint(color[1]), GLint(color[2]), GLint(color[3])};
            glClearNamedFramebufferiv(clearColorFbo_, GL_COLOR, 0, values);
        } else {
            GLuint values[4] = {GLuint(color[0]), GLuint(color[1]), GLuint(color[2]), GLuint(color[3])};
            glClearNamedFramebufferuiv(clearColorFbo_, GL_COLOR, 0, values);
        }
    } else {
        glClearNamedFramebufferfv(clearColorFbo_, GL_COLOR, 0, color);
    }
}

void ImmediateContext::ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, FLOAT depth, UINT8 stencil)
{
    auto* v = dynamic_cast<DepthStencilView*>(view);
    if (!v || !begin())
        return;
    // When keepClear returns true, the clear is complete and no GL work happens.
    if (v->texture()->keepClear(flags, depth, stencil))
        return;
    bool hasStencil = (glFormat(v->format()).flags & FormatStencil) != 0;
    // Formats without stencil attach at the depth point, and their stencil flag is ignored.
    GLenum point = hasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    // A depth-only view must not keep the stencil of an earlier depth-stencil
    // view: the mixed framebuffer is incomplete and the clear does nothing.
    glNamedFramebufferTexture(clearDepthFbo_, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
    attachClearTarget(clearDepthFbo_, point, v->attachment(), GL_NONE);
    // The write masks also gate clears, so they are opened here. They stay open afterwards.
    glDepthMask(GL_TRUE);
    glStencilMask(0xff);
    // Depth and stencil are cleared together only when both are requested and the format has
    // stencil. A stencil-only request on a depth-only format does nothing.
    if ((flags & D3D11_CLEAR_DEPTH) && (flags & D3D11_CLEAR_STENCIL) && hasStencil) {
        glClearNamedFramebufferfi(clearDepthFbo_, GL_DEPTH_STENCIL, 0, depth, GLint(stencil));
    } else if (flags & D3D11_CLEAR_DEPTH) {
        glClearNamedFramebufferfv(clearDepthFbo_, GL_DEPTH, 0, &depth);
    } else if ((flags & D3D11_CLEAR_STENCIL) && hasStencil) {
        GLint s = stencil;
        glClearNamedFramebufferiv(clearDepthFbo_, GL_STENCIL, 0, &s);
    }
}

void ImmediateContext::ClearState()
{
    // Targets, blend and depth-stencil are reset through their setters. This marks the framebuffer
    // as changed, and the blend factor returns to 1 with every sample-mask bit set. Debug groups
    // and cached programs are left as they are.
    for (StageState& s : stages_)
        s = StageState{};
    layout_.reset();
    for (auto& b : vertexBuffers_)
        b.reset();
    strides_ = {};
    offsets_ = {};
    indexBuffer_.reset();
    indexFormat_ = DXGI_FORMAT_UNKNOWN;
    indexOffset_ = 0;
    topology_ = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    OMSetRenderTargets(0, nullptr, nullptr);
    for (auto& v : unorderedViews_)
        v.reset();
    OMSetBlendState(nullptr, nullptr, 0xffffffffu);
    OMSetDepthStencilState(nullptr, 0);
    raster_.reset();
    viewports_ = {};
    scissors_ = {};
}

void ImmediateContext::Flush()
{
    // Flush goes through begin, so pending device work and stale programs are dealt with before
    // glFlush.
    if (begin())
        glFlush();
}

} // namespace d3d11gl
