// Draws: the bound stage objects linked into one OpenGL program (cached),
// constant buffers repacked from Direct3D's packing into the std140 layout
// the GLSL declares, texture/sampler pairs on their own units, and the
// fixed-function state translated.

#include "platform/d3d11/internal/Context.h"
#include "platform/d3d11/internal/ProgramCache.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <strings.h>
#include <vector>

namespace d3d11gl {

namespace {

GLenum blendFactor(D3D11_BLEND b)
{
    switch (b) {
    case D3D11_BLEND_ZERO: return GL_ZERO;
    case D3D11_BLEND_ONE: return GL_ONE;
    case D3D11_BLEND_SRC_COLOR: return GL_SRC_COLOR;
    case D3D11_BLEND_INV_SRC_COLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3D11_BLEND_SRC_ALPHA: return GL_SRC_ALPHA;
    case D3D11_BLEND_INV_SRC_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3D11_BLEND_DEST_ALPHA: return GL_DST_ALPHA;
    case D3D11_BLEND_INV_DEST_ALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3D11_BLEND_DEST_COLOR: return GL_DST_COLOR;
    case D3D11_BLEND_INV_DEST_COLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3D11_BLEND_SRC_ALPHA_SAT: return GL_SRC_ALPHA_SATURATE;
    case D3D11_BLEND_BLEND_FACTOR: return GL_CONSTANT_COLOR;
    case D3D11_BLEND_INV_BLEND_FACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
    }
}

GLenum blendOp(D3D11_BLEND_OP op)
{
    switch (op) {
    case D3D11_BLEND_OP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3D11_BLEND_OP_REV_SUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3D11_BLEND_OP_MIN: return GL_MIN;
    case D3D11_BLEND_OP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

GLenum stencilOp(D3D11_STENCIL_OP op)
{
    switch (op) {
    case D3D11_STENCIL_OP_ZERO: return GL_ZERO;
    case D3D11_STENCIL_OP_REPLACE: return GL_REPLACE;
    case D3D11_STENCIL_OP_INCR_SAT: return GL_INCR;
    case D3D11_STENCIL_OP_DECR_SAT: return GL_DECR;
    case D3D11_STENCIL_OP_INVERT: return GL_INVERT;
    case D3D11_STENCIL_OP_INCR: return GL_INCR_WRAP;
    case D3D11_STENCIL_OP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

const D3D11_RASTERIZER_DESC defaultRaster{D3D11_FILL_SOLID, D3D11_CULL_BACK, FALSE, 0, 0, 0, TRUE, FALSE, FALSE, FALSE};

const D3D11_DEPTH_STENCIL_DESC defaultDepthStencil{TRUE, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_LESS, FALSE, 0xff, 0xff,
    {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS},
    {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS}};

D3D11_BLEND_DESC makeDefaultBlend()
{
    D3D11_BLEND_DESC d{};
    for (auto& rt : d.RenderTarget)
        rt = {FALSE, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE, D3D11_BLEND_ZERO,
            D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_ALL};
    return d;
}

const D3D11_BLEND_DESC defaultBlend = makeDefaultBlend();

const char* const stageNames[] = {"vertex", "hull", "domain", "geometry", "pixel"};

// Whether the sampler uniform `name` of `program` compares (a shadow sampler).
bool isShadowSampler(GLuint program, const std::string& name)
{
    const GLuint index = glGetProgramResourceIndex(program, GL_UNIFORM, name.c_str());
    if (index == GL_INVALID_INDEX)
        return false;
    const GLenum property = GL_TYPE;
    GLint type = 0;
    glGetProgramResourceiv(program, GL_UNIFORM, index, 1, &property, 1, nullptr, &type);
    switch (GLenum(type)) {
    case GL_SAMPLER_1D_SHADOW:
    case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_1D_ARRAY_SHADOW:
    case GL_SAMPLER_2D_ARRAY_SHADOW:
    case GL_SAMPLER_CUBE_SHADOW:
    case GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW:
        return true;
    default:
        return false;
    }
}

std::string dimensionName(uint32_t dimension)
{
    static const char* const names[] = {"UNKNOWN", "BUFFER", "TEXTURE1D", "TEXTURE1DARRAY", "TEXTURE2D", "TEXTURE2DARRAY",
        "TEXTURE2DMS", "TEXTURE2DMSARRAY", "TEXTURE3D", "TEXTURECUBE", "TEXTURECUBEARRAY", "BUFFEREX"};
    static_assert(std::size(names) == D3D_SRV_DIMENSION_BUFFEREX + 1);
    return dimension < std::size(names) ? names[dimension] : std::to_string(dimension);
}

} // namespace

// The GLSL texts of the bound stages as `link` hands them to the driver;
// nothing when a pair of them cannot be linked.
std::optional<std::vector<ProgramStageText>> ImmediateContext::stageTexts(uint32_t opaqueAlphaLocations)
{
    std::vector<ProgramStageText> texts;
    uint32_t previous = 0;
    const ShaderCore* feeding = nullptr;
    for (uint32_t s = 0; s < stageCount; ++s) {
        if (!stages_[s].core)
            continue;
        std::optional<std::string> text = stages_[s].core->linkText(previous, feeding, s == 0 ? opaqueAlphaLocations : 0);
        if (!text)
            return std::nullopt;
        texts.push_back({s, std::move(*text)});
        previous = s;
        feeding = stages_[s].core;
    }
    return texts;
}

// The bound stages linked by the driver from their GLSL texts; 0 with the
// program's error set when they do not compile or link.
uint32_t ImmediateContext::linkFromText(Program& p, uint32_t opaqueAlphaLocations)
{
    GLuint program = glCreateProgram();
    std::array<GLuint, stageCount> attached{};
    uint32_t previous = 0;
    const ShaderCore* feeding = nullptr;
    for (uint32_t s = 0; s < stageCount; ++s) {
        if (!stages_[s].core)
            continue;
        GLuint shader = stages_[s].core->compile(previous, feeding, s == 0 ? opaqueAlphaLocations : 0);
        previous = s;
        feeding = stages_[s].core;
        if (!shader) {
            glDeleteProgram(program);
            p.error = std::string("the ") + stageNames[s] + " stage's OpenGL code does not compile with the stage before it: "
                + stages_[s].core->compileLog;
            return 0; // gl 0: draws with this combination are skipped
        }
        glAttachShader(program, shader);
        attached[s] = shader;
    }
    markRetrievable(program);
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    for (GLuint shader : attached)
        if (shader)
            glDetachShader(program, shader);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        p.error = std::string("the stages do not link: ") + log;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

std::unique_ptr<Program> ImmediateContext::link(uint32_t opaqueAlphaLocations)
{
    auto p = std::make_unique<Program>();
    // A program kept from an earlier run of the same texts on this driver
    // (ProgramCache.h), else the texts compiled and linked, and kept.
    const std::optional<std::filesystem::path> folder = programCacheFolder();
    const std::optional<std::vector<ProgramStageText>> texts =
        folder ? stageTexts(opaqueAlphaLocations) : std::nullopt;
    GLuint program = texts ? loadCachedProgram(*folder, *texts) : 0;
    if (!program) {
        program = linkFromText(*p, opaqueAlphaLocations);
        if (!program)
            return p;
        if (texts)
            storeCachedProgram(*folder, program, *texts);
    }
    p->gl = program;
    // The render targets the pixel stage writes: its outputs' locations (an
    // array, such as a matrix split by rows or columns, takes one per element).
    if (stages_[uint32_t(Stage::Pixel)].core) {
        GLint outputs = 0;
        glGetProgramInterfaceiv(program, GL_PROGRAM_OUTPUT, GL_ACTIVE_RESOURCES, &outputs);
        for (GLint i = 0; i < outputs; ++i) {
            const GLenum properties[] = {GL_LOCATION, GL_ARRAY_SIZE};
            GLint values[2] = {-1, 0};
            glGetProgramResourceiv(program, GL_PROGRAM_OUTPUT, GLuint(i), 2, properties, 2, nullptr, values);
            for (GLint k = 0; values[0] >= 0 && k < std::max(values[1], 1); ++k) {
                if (values[0] + k < GLint(D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT))
                    p->writtenTargets |= 1u << (values[0] + k);
            }
        }
    }
    uint32_t binding = 0, unit = 0;
    for (uint32_t s = 0; s < stageCount; ++s) {
        if (!stages_[s].core)
            continue;
        const ShaderCode& code = stages_[s].core->code;
        for (const ConstantBufferInfo& cb : code.constantBuffers) {
            GLuint index = glGetUniformBlockIndex(program, cb.glBlockName.c_str());
            if (index == GL_INVALID_INDEX || cb.bindPoint >= D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT)
                continue;
            Program::Block b;
            b.stage = s;
            b.slot = cb.bindPoint;
            b.binding = binding++;
            b.d3dSize = cb.size;
            b.glSize = cb.glSize;
            b.runs = cb.runs;
            b.sameOffsets = true;
            for (const CopyRun& r : cb.runs)
                b.sameOffsets = b.sameOffsets && r.d3dOffset == r.glOffset && r.conversion == CopyConversion::None;
            glUniformBlockBinding(program, index, b.binding);
            glCreateBuffers(1, &b.ubo);
            p->blocks.push_back(std::move(b));
        }
        for (const SamplerPair& pair : code.samplerPairs) {
            // Each element of an array of textures gets a unit of its own,
            // fed from its own register. OpenGL sets each innermost array of
            // an array of arrays apart, by its own name ("t0_s0[1][0]").
            const uint32_t inner = pair.dimensions.empty() ? pair.count : pair.dimensions.back();
            for (uint32_t first = 0; first < pair.count; first += std::max(inner, 1u)) {
                std::string name = pair.glName;
                for (size_t d = 0, stride = pair.count; d + 1 < pair.dimensions.size(); ++d) {
                    stride /= pair.dimensions[d];
                    name += "[" + std::to_string(first / stride % pair.dimensions[d]) + "]";
                }
                GLint location = glGetUniformLocation(program, name.c_str());
                if (location < 0)
                    continue;
                uint32_t count = std::clamp<uint32_t>(inner, 1, D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT);
                const bool compares = isShadowSampler(program, name);
                std::vector<GLint> elementUnits;
                for (uint32_t e = first; e < first + count && pair.textureSlot + e < D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT;
                     ++e) {
                    elementUnits.push_back(GLint(unit));
                    p->units.push_back({s, pair.textureSlot + e, unit++, pair.samplerSlot, compares});
                }
                glProgramUniform1iv(program, location, GLsizei(elementUnits.size()), elementUnits.data());
            }
        }
        if (s == uint32_t(Stage::Hull))
            p->controlPoints = code.controlPoints;
    }
    p->hasTessellation = stages_[1].core || stages_[2].core;
    if (const ShaderCore* geometry = stages_[uint32_t(Stage::Geometry)].core;
        geometry && geometry->code.inputPrimitive >= firstPatchPrimitive)
        p->geometryPatch = geometry->code.inputPrimitive - firstPatchPrimitive + 1;
    // Direct3D clips by every distance the last stage before the rasteriser
    // writes; OpenGL only by the planes enabled, and leaves the others
    // undefined, so exactly those planes are enabled when it is drawn.
    for (Stage s : {Stage::Geometry, Stage::Domain, Stage::Vertex}) {
        if (const ShaderCore* core = stages_[uint32_t(s)].core) {
            p->clipDistances = core->code.clipDistances;
            break;
        }
    }
    const ShaderCore* pixel = stages_[uint32_t(Stage::Pixel)].core;
    p->primitiveOrder = pixel && pixel->code.rasterizerOrdered && !hasFragmentInterlock();
    p->geometryStage = stages_[uint32_t(Stage::Geometry)].core != nullptr;
    p->primitiveBase = glGetUniformLocation(program, primitiveBaseUniform);
    p->rasterPrimitiveBase = glGetUniformLocation(program, rasterPrimitiveBaseUniform);
    p->instanceBase = glGetUniformLocation(program, instanceBaseUniform);
    return p;
}

Program* ImmediateContext::program(uint32_t opaqueAlphaLocations)
{
    ProgramKey key;
    for (uint32_t s = 0; s < stageCount; ++s)
        key.serials[s] = stages_[s].core ? stages_[s].core->serial : 0;
    key.opaqueAlphaLocations = opaqueAlphaLocations;
    auto it = programs_.find(key);
    if (it == programs_.end()) {
        it = programs_.emplace(key, link(opaqueAlphaLocations)).first;
        if (!it->second->gl)
            std::fprintf(stderr, "d3d11gl: %s\n", it->second->error.c_str());
    }
    if (!it->second->gl) {
        // Direct3D's debug layer reports every draw it cannot run.
        device()->report(D3D11_MESSAGE_CATEGORY_EXECUTION, D3D11_MESSAGE_SEVERITY_ERROR,
            "ID3D11DeviceContext::Draw: nothing is drawn: " + it->second->error);
        return nullptr;
    }
    return it->second.get();
}

bool ImmediateContext::bindFramebuffer()
{
    bool any = depthStencil_.get() != nullptr;
    // A depth buffer still without storage stays out of a draw that tests
    // neither depth nor stencil and has a render target to size it; a draw
    // that tests them attaches it (made then, with any clear kept).
    auto* depthView = static_cast<DepthStencilView*>(depthStencil_.get());
    const D3D11_DEPTH_STENCIL_DESC& ds =
        depthState_ ? static_cast<DepthStencilState*>(depthState_.get())->desc() : defaultDepthStencil;
    const bool anyColour = std::any_of(renderTargets_.begin(), renderTargets_.end(), [](const auto& r) { return r.get() != nullptr; });
    const bool attachDepth =
        depthView && !(depthView->texture()->waitingForUse() && !ds.DepthEnable && !ds.StencilEnable && anyColour);
    if (attachDepth != depthAttached_)
        framebufferDirty_ = true;
    GLenum drawBuffers[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT];
    for (uint32_t i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i) {
        auto* v = static_cast<RenderTargetView*>(renderTargets_[i].get());
        GLenum point = GL_COLOR_ATTACHMENT0 + i;
        drawBuffers[i] = GL_NONE;
        if (!v) {
            if (framebufferDirty_)
                glNamedFramebufferTexture(drawFbo_, point, 0, 0);
            continue;
        }
        any = true;
        drawBuffers[i] = point;
        if (!framebufferDirty_)
            continue;
        attachToFramebuffer(drawFbo_, point, v->attachment());
    }
    if (framebufferDirty_) {
        glNamedFramebufferDrawBuffers(drawFbo_, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT, drawBuffers);
        glNamedFramebufferTexture(drawFbo_, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
        if (attachDepth) {
            GLenum point = (glFormat(depthView->format()).flags & FormatStencil) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
            attachToFramebuffer(drawFbo_, point, depthView->attachment());
        }
        depthAttached_ = attachDepth;
        framebufferDirty_ = false;
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
    return any;
}

uint32_t ImmediateContext::matchVertexInputs()
{
    attributes_.clear();
    auto* layout = static_cast<InputLayout*>(layout_.get());
    if (!layout || !stages_[0].core)
        return 0;
    uint32_t opaqueAlpha = 0;
    for (const SignatureElement& input : stages_[0].core->code.inputs) {
        if (input.systemValue != 0 || input.location < 0)
            continue;
        for (const InputElement& element : layout->elements) {
            if (strcasecmp(element.semanticName.c_str(), input.semanticName.c_str()) != 0
                || element.semanticIndex != input.semanticIndex)
                continue;
            VertexAttribute a = element.attribute;
            a.location = uint32_t(input.location);
            attributes_.push_back(a);
            if (element.opaqueAlpha && a.location < 32)
                opaqueAlpha |= 1u << a.location;
            break;
        }
    }
    return opaqueAlpha;
}

void ImmediateContext::bindVertexInput()
{
    glBindVertexArray(vao_);
    uint32_t enabled = 0;
    {
        // Inputs without an attribute stay disabled and read OpenGL's current
        // attribute value, (0, 0, 0, 1), which this layer never changes.
        for (const VertexAttribute& a : attributes_) {
            if (a.location >= 16 || a.slot >= 16)
                continue;
            enabled |= 1u << a.location;
            glEnableVertexArrayAttrib(vao_, a.location);
            if (a.integer)
                glVertexArrayAttribIFormat(vao_, a.location, a.size, a.type, a.offset);
            else
                glVertexArrayAttribFormat(vao_, a.location, a.size, a.type, a.normalized ? GL_TRUE : GL_FALSE, a.offset);
            glVertexArrayAttribBinding(vao_, a.location, a.slot);
            glVertexArrayBindingDivisor(vao_, a.slot, a.divisor);
        }
    }
    for (uint32_t loc = 0; loc < 16; ++loc)
        if ((enabledAttributes_ & (1u << loc)) && !(enabled & (1u << loc)))
            glDisableVertexArrayAttrib(vao_, loc);
    enabledAttributes_ = enabled;
    for (uint32_t slot = 0; slot < 16; ++slot) {
        auto* b = static_cast<Buffer*>(vertexBuffers_[slot].get());
        if (b)
            b->realise();
        glVertexArrayVertexBuffer(vao_, slot, b ? b->gl() : 0, GLintptr(offsets_[slot]), GLsizei(strides_[slot]));
    }
    auto* ib = static_cast<Buffer*>(indexBuffer_.get());
    if (ib)
        ib->realise();
    glVertexArrayElementBuffer(vao_, ib ? ib->gl() : 0);
}

bool ImmediateContext::viewDimensionsMatch()
{
    // The code lists the resources a stage reads, each with the dimension
    // it declares; a buffer's (Buffer<>, StructuredBuffer ...) is BUFFER.
    for (uint32_t s = 0; s < stageCount; ++s) {
        if (!stages_[s].core)
            continue;
        for (const ResourceInfo& r : stages_[s].core->code.resources) {
            if (r.type != D3D_SIT_TEXTURE && r.type != D3D_SIT_STRUCTURED && r.type != D3D_SIT_BYTEADDRESS)
                continue;
            if (r.dimension == D3D_SRV_DIMENSION_UNKNOWN)
                continue;
            for (uint32_t slot = r.bindPoint; slot - r.bindPoint < std::max(r.bindCount, 1u)
                 && slot < D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT; ++slot) {
                ID3D11ShaderResourceView* view = stages_[s].views[slot].get();
                if (!view)
                    continue; // an empty slot is no mismatch
                D3D11_SHADER_RESOURCE_VIEW_DESC desc{};
                view->GetDesc(&desc);
                if (uint32_t(desc.ViewDimension) == r.dimension)
                    continue;
                device()->report(D3D11_MESSAGE_CATEGORY_EXECUTION, D3D11_MESSAGE_SEVERITY_ERROR,
                    "ID3D11DeviceContext::Draw: nothing is drawn: the " + std::string(stageNames[s])
                        + " stage declares a " + dimensionName(r.dimension) + " resource at t" + std::to_string(slot)
                        + ", and the shader resource view bound there is " + dimensionName(desc.ViewDimension)
                        + " (DEVICE_DRAW_VIEW_DIMENSION_MISMATCH)");
                return false;
            }
        }
    }
    // A pixel stage's unordered access views, likewise.
    if (const ShaderCore* pixel = stages_[uint32_t(Stage::Pixel)].core) {
        for (const ResourceInfo& r : pixel->code.resources) {
            if (r.type != D3D_SIT_UAV_RWTYPED && r.type != D3D_SIT_UAV_RWSTRUCTURED && r.type != D3D_SIT_UAV_RWBYTEADDRESS
                && r.type != D3D_SIT_UAV_APPEND_STRUCTURED && r.type != D3D_SIT_UAV_CONSUME_STRUCTURED
                && r.type != D3D_SIT_UAV_RWSTRUCTURED_WITH_COUNTER)
                continue;
            if (r.dimension == D3D_SRV_DIMENSION_UNKNOWN)
                continue;
            for (uint32_t slot = r.bindPoint; slot - r.bindPoint < std::max(r.bindCount, 1u) && slot < unorderedViews_.size();
                 ++slot) {
                ID3D11UnorderedAccessView* view = unorderedViews_[slot].get();
                if (!view)
                    continue;
                D3D11_UNORDERED_ACCESS_VIEW_DESC desc{};
                view->GetDesc(&desc);
                // Direct3D numbers the dimensions of both kinds of view alike.
                if (uint32_t(desc.ViewDimension) == r.dimension)
                    continue;
                device()->report(D3D11_MESSAGE_CATEGORY_EXECUTION, D3D11_MESSAGE_SEVERITY_ERROR,
                    "ID3D11DeviceContext::Draw: nothing is drawn: the pixel stage declares a " + dimensionName(r.dimension)
                        + " unordered access resource at u" + std::to_string(slot)
                        + ", and the unordered access view bound there is " + dimensionName(desc.ViewDimension)
                        + " (DEVICE_UNORDEREDACCESSVIEW_DIMENSION_MISMATCH)");
                return false;
            }
        }
    }
    return true;
}

bool ImmediateContext::bindResources(Program& p)
{
    bool repack = constantRepackEnabled();
    for (Program::Block& block : p.blocks) {
        auto* b = static_cast<Buffer*>(stages_[block.stage].buffers[block.slot].get());
        if (!b) {
            glBindBufferRange(GL_UNIFORM_BUFFER, block.binding, dummyUbo_, 0, std::max<GLsizeiptr>(block.glSize, 16));
            continue;
        }
        b->realise();
        if (!repack || (block.sameOffsets && b->desc().ByteWidth >= block.glSize)) {
            glBindBufferBase(GL_UNIFORM_BUFFER, block.binding, b->gl());
            continue;
        }
        if (block.sourceSerial != b->serial() || block.sourceVersion != b->version()) {
            const std::vector<uint8_t>& src = b->shadow();
            scratch_.assign(block.glSize, 0);
            // A buffer smaller than the block gives what it holds; past
            // its end Direct3D reads zeros (whole 32-bit elements only).
            for (CopyRun r : block.runs) {
                if (r.d3dOffset >= src.size())
                    continue;
                if (uint64_t(r.d3dOffset) + r.size > src.size())
                    r.size = uint32_t(src.size() - r.d3dOffset) & ~3u;
                if (r.size > 0)
                    copyRun(r, src.data(), scratch_.data());
            }
            glNamedBufferData(block.ubo, GLsizeiptr(scratch_.size()), scratch_.data(), GL_STREAM_DRAW);
            block.sourceSerial = b->serial();
            block.sourceVersion = b->version();
        }
        glBindBufferBase(GL_UNIFORM_BUFFER, block.binding, block.ubo);
    }
    for (const Program::TextureUnit& u : p.units) {
        auto* view = static_cast<ShaderResourceView*>(stages_[u.stage].views[u.textureSlot].get());
        GLuint texture = view ? (u.compares ? view->comparable() : view->gl()) : 0;
        if (view && !texture) {
            device()->report(D3D11_MESSAGE_CATEGORY_EXECUTION, D3D11_MESSAGE_SEVERITY_ERROR,
                "ID3D11DeviceContext::Draw: nothing is drawn: the texture at t" + std::to_string(u.textureSlot)
                    + " of the " + stageNames[u.stage] + " stage is sampled with a comparison, and holds values "
                    "outside 0 to 1, which the layer compares only in textures of depth formats");
            return false;
        }
        glBindTextureUnit(u.unit, texture);
        GLuint sampler = pointSampler_;
        if (u.samplerSlot >= 0) {
            auto* s = static_cast<SamplerState*>(stages_[u.stage].samplers[size_t(u.samplerSlot)].get());
            sampler = !s ? defaultSampler_ : view && view->oneDimensional() ? s->glOneDimensional() : s->gl();
        }
        glBindSampler(u.unit, sampler);
    }
    return true;
}

namespace {

// Whether OpenGL stores to and loads from an image of this internal format.
bool isImageFormat(GLenum f)
{
    static const GLenum formats[] = {GL_RGBA32F, GL_RGBA16F, GL_RG32F, GL_RG16F, GL_R11F_G11F_B10F, GL_R32F, GL_R16F,
        GL_RGBA32UI, GL_RGBA16UI, GL_RGB10_A2UI, GL_RGBA8UI, GL_RG32UI, GL_RG16UI, GL_RG8UI, GL_R32UI, GL_R16UI,
        GL_R8UI, GL_RGBA32I, GL_RGBA16I, GL_RGBA8I, GL_RG32I, GL_RG16I, GL_RG8I, GL_R32I, GL_R16I, GL_R8I, GL_RGBA16,
        GL_RGB10_A2, GL_RGBA8, GL_RG16, GL_RG8, GL_R16, GL_R8, GL_RGBA16_SNORM, GL_RGBA8_SNORM, GL_RG16_SNORM,
        GL_RG8_SNORM, GL_R16_SNORM, GL_R8_SNORM};
    return std::find(std::begin(formats), std::end(formats), f) != std::end(formats);
}

} // namespace

bool ImmediateContext::bindUnorderedAccessViews()
{
    unorderedViewsBound_ = false;
    for (GLuint slot = 0; slot < unorderedViews_.size(); ++slot) {
        ID3D11UnorderedAccessView* bound = unorderedViews_[slot].get();
        D3D11_UNORDERED_ACCESS_VIEW_DESC desc{};
        if (bound)
            bound->GetDesc(&desc);
        // A typed view is an image; a structured or raw view of a buffer a
        // storage buffer, which the shader declares at the same number.
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, slot, 0);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, counterBindingBase + slot, 0);
        if (!bound) {
            glBindImageTexture(slot, 0, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32F);
            continue;
        }
        if (desc.ViewDimension == D3D11_UAV_DIMENSION_BUFFER) {
            auto* view = static_cast<BufferUnorderedAccessView*>(bound);
            const GLenum format = view->typed() ? glFormat(view->format()).internalFormat : GL_R32UI;
            if (view->typed() && !isImageFormat(format)) {
                device()->report(D3D11_MESSAGE_CATEGORY_EXECUTION, D3D11_MESSAGE_SEVERITY_ERROR,
                    "ID3D11DeviceContext::Draw: nothing is drawn: the unordered access view at u" + std::to_string(slot)
                        + " has a format (DXGI_FORMAT " + std::to_string(int(view->format()))
                        + ") the layer cannot store to");
                return false;
            }
            if (view->typed())
                glBindImageTexture(slot, view->texture(), 0, GL_FALSE, 0, GL_READ_WRITE, format);
            else
                glBindBufferRange(GL_SHADER_STORAGE_BUFFER, slot, view->buffer(), GLintptr(view->offset()),
                    GLsizeiptr(view->size()));
            if (view->hasCounter())
                glBindBufferBase(GL_SHADER_STORAGE_BUFFER, counterBindingBase + slot, view->counter());
            unorderedViewsBound_ = true;
            continue;
        }
        auto* view = static_cast<UnorderedAccessView*>(bound);
        const GLenum format = glFormat(view->format()).internalFormat;
        if (!isImageFormat(format)) {
            device()->report(D3D11_MESSAGE_CATEGORY_EXECUTION, D3D11_MESSAGE_SEVERITY_ERROR,
                "ID3D11DeviceContext::Draw: nothing is drawn: the unordered access view at u" + std::to_string(slot)
                    + " has a format (DXGI_FORMAT " + std::to_string(int(view->format()))
                    + ") the layer cannot store to");
            return false;
        }
        const Attachment& a = view->attachment();
        glBindImageTexture(slot, a.texture->gl, GLint(a.mip), a.layered ? GL_TRUE : GL_FALSE, GLint(a.layer),
            GL_READ_WRITE, format);
        unorderedViewsBound_ = true;
    }
    return true;
}

void ImmediateContext::applyFixedFunction(uint32_t writtenTargets)
{
    const D3D11_RASTERIZER_DESC& r = raster_ ? static_cast<RasterizerState*>(raster_.get())->desc() : defaultRaster;
    glPolygonMode(GL_FRONT_AND_BACK, r.FillMode == D3D11_FILL_WIREFRAME ? GL_LINE : GL_FILL);
    if (r.CullMode == D3D11_CULL_NONE) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(r.CullMode == D3D11_CULL_FRONT ? GL_FRONT : GL_BACK);
    }
    // The upper-left clip origin mirrors y, and with it the winding OpenGL
    // sees: Direct3D's clockwise front faces are OpenGL's clockwise ones.
    glFrontFace(r.FrontCounterClockwise ? GL_CCW : GL_CW);
    if (r.DepthBias != 0 || r.SlopeScaledDepthBias != 0) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(r.SlopeScaledDepthBias, float(r.DepthBias));
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    r.DepthClipEnable ? glDisable(GL_DEPTH_CLAMP) : glEnable(GL_DEPTH_CLAMP);
    r.ScissorEnable ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);

    const D3D11_BLEND_DESC& b = blend_ ? static_cast<BlendState*>(blend_.get())->desc() : defaultBlend;
    b.AlphaToCoverageEnable ? glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE) : glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    // Direct3D leaves a render target that the pixel stage does not write (or
    // every target, with no pixel stage) as it was; OpenGL leaves its content
    // undefined, so such a target takes no writes at all.
    for (GLuint i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i) {
        const D3D11_RENDER_TARGET_BLEND_DESC& t = b.RenderTarget[b.IndependentBlendEnable ? i : 0];
        if (t.BlendEnable) {
            glEnablei(GL_BLEND, i);
            glBlendFuncSeparatei(i, blendFactor(t.SrcBlend), blendFactor(t.DestBlend), blendFactor(t.SrcBlendAlpha),
                blendFactor(t.DestBlendAlpha));
            glBlendEquationSeparatei(i, blendOp(t.BlendOp), blendOp(t.BlendOpAlpha));
        } else {
            glDisablei(GL_BLEND, i);
        }
        UINT8 m = (writtenTargets >> i & 1) != 0 ? t.RenderTargetWriteMask : 0;
        glColorMaski(i, (m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
    }
    glBlendColor(blendFactor_[0], blendFactor_[1], blendFactor_[2], blendFactor_[3]);
    glSampleMaski(0, sampleMask_);

    const D3D11_DEPTH_STENCIL_DESC& d = depthState_ ? static_cast<DepthStencilState*>(depthState_.get())->desc() : defaultDepthStencil;
    d.DepthEnable ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    glDepthMask(d.DepthEnable && d.DepthWriteMask == D3D11_DEPTH_WRITE_MASK_ALL ? GL_TRUE : GL_FALSE);
    glDepthFunc(glComparison(d.DepthFunc));
    if (d.StencilEnable) {
        glEnable(GL_STENCIL_TEST);
        const D3D11_DEPTH_STENCILOP_DESC* faces[] = {&d.FrontFace, &d.BackFace};
        const GLenum glFaces[] = {GL_FRONT, GL_BACK};
        for (int i = 0; i < 2; ++i) {
            glStencilFuncSeparate(glFaces[i], glComparison(faces[i]->StencilFunc), GLint(stencilRef_), d.StencilReadMask);
            glStencilOpSeparate(glFaces[i], stencilOp(faces[i]->StencilFailOp), stencilOp(faces[i]->StencilDepthFailOp),
                stencilOp(faces[i]->StencilPassOp));
        }
        glStencilMask(d.StencilWriteMask);
    } else {
        glDisable(GL_STENCIL_TEST);
    }

    // SV_ViewportArrayIndex picks the viewport and its scissor rectangle.
    for (GLuint i = 0; i < viewports_.size(); ++i) {
        const D3D11_VIEWPORT& v = viewports_[i];
        const D3D11_RECT& r = scissors_[i];
        glViewportIndexedf(i, v.TopLeftX, v.TopLeftY, v.Width, v.Height);
        glDepthRangeIndexed(i, v.MinDepth, v.MaxDepth);
        glScissorIndexed(i, r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
    }
}

Program* ImmediateContext::prepareDraw(uint32_t& mode)
{
    if (!begin() || !stages_[0].core)
        return nullptr;
    Program* p = program(matchVertexInputs());
    if (!p || !viewDimensionsMatch() || !bindFramebuffer())
        return nullptr;
    auto refuse = [this](const std::string& why) -> Program* {
        device()->report(D3D11_MESSAGE_CATEGORY_EXECUTION, D3D11_MESSAGE_SEVERITY_ERROR,
            "ID3D11DeviceContext::Draw: nothing is drawn: " + why);
        return nullptr;
    };
    if (p->geometryPatch != 0) {
        // A geometry stage that reads patches of N control points runs on a
        // list of such patches with no tessellation stages. OpenGL draws
        // patches only through tessellation; where one of its primitives
        // groups N vertices in the same order (1, 2, 3, 4, 6), the list is
        // drawn as that primitive, which the stage takes in its place.
        static const GLenum asPrimitive[] = {GL_NONE, GL_POINTS, GL_LINES, GL_TRIANGLES, GL_LINES_ADJACENCY, GL_NONE,
            GL_TRIANGLES_ADJACENCY}; // GL_POINTS is 0, so the sizes of no primitive are told by number
        const uint32_t n = p->geometryPatch;
        const std::string patches = "patches of " + std::to_string(n) + " control points";
        if (p->hasTessellation)
            return refuse("a geometry stage that reads " + patches + " follows no tessellation stages");
        if (uint32_t(topology_) != uint32_t(D3D11_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST) + n - 1)
            return refuse("the geometry stage reads " + patches + "; the primitive topology is not a list of them");
        if (n >= std::size(asPrimitive) || n == 5)
            return refuse("OpenGL cannot give a geometry stage " + patches + " without tessellation stages");
        mode = asPrimitive[n];
    } else if (topology_ >= D3D11_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST && topology_ <= D3D11_PRIMITIVE_TOPOLOGY_32_CONTROL_POINT_PATCHLIST) {
        if (!p->hasTessellation)
            return refuse("a list of patches needs tessellation stages or a geometry stage that reads patches");
        mode = GL_PATCHES;
        glPatchParameteri(GL_PATCH_VERTICES, GLint(topology_ - D3D11_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST + 1));
    } else {
        static const GLenum modes[] = {0, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP};
        if (p->hasTessellation)
            return refuse("tessellation stages take only lists of patches");
        if (topology_ < D3D11_PRIMITIVE_TOPOLOGY_POINTLIST || topology_ > D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP)
            return refuse("the primitive topology " + std::to_string(int(topology_)) + " is not one this layer draws");
        mode = modes[topology_];
    }
    glUseProgram(p->gl);
    bindVertexInput();
    if (!bindResources(*p) || !bindUnorderedAccessViews())
        return nullptr;
    applyFixedFunction(p->writtenTargets);
    for (uint32_t plane = 0; plane < maxClipDistances; ++plane)
        plane < p->clipDistances ? glEnable(GL_CLIP_DISTANCE0 + plane) : glDisable(GL_CLIP_DISTANCE0 + plane);
    return p;
}

void ImmediateContext::drawCall(const Program& p, uint32_t mode, const DrawCall& call)
{
    // Direct3D cuts a strip drawn through indices at the largest index of
    // their size (0xFFFF, 0xFFFFFFFF): the next index starts a new strip.
    const bool strip = mode == GL_LINE_STRIP || mode == GL_TRIANGLE_STRIP;
    call.indexed && strip ? glEnable(GL_PRIMITIVE_RESTART_FIXED_INDEX) : glDisable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
    if (p.primitiveOrder)
        return drawInPrimitiveOrder(p, mode, call);
    if (!call.indexed) {
        glDrawArraysInstancedBaseInstance(
            mode, GLint(call.start), GLsizei(call.count), GLsizei(call.instances), call.startInstance);
        return;
    }
    const uint32_t size = indexFormat_ == DXGI_FORMAT_R16_UINT ? 2 : 4;
    const void* offset = reinterpret_cast<const void*>(uintptr_t(indexOffset_) + uintptr_t(call.start) * size);
    glDrawElementsInstancedBaseVertexBaseInstance(mode, GLsizei(call.count),
        size == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, offset, GLsizei(call.instances), call.baseVertex,
        call.startInstance);
}

// Direct3D makes the accesses of overlapping pixels to a rasterizer-ordered
// view in the order of their primitives: those of an instance in the order
// of the draw's vertices, the instances one after the other. Without the
// driver's interlock, each primitive of each instance is a draw of its own,
// with the stores of the ones before made visible to it. What the stages
// read is kept: the vertex and index numbers as they were, SV_InstanceID and
// SV_PrimitiveID offset by uniforms (withCountsOffset) to their numbers in
// the whole draw, an instance's vertex data from its own elements, and a
// triangle of a strip that OpenGL, drawn alone, would wind the other way
// (every second one) is drawn with the front face turned round, which
// culls it and gives SV_IsFrontFace as in the strip.
void ImmediateContext::drawInPrimitiveOrder(const Program& p, uint32_t mode, const DrawCall& call)
{
    // Of each primitive: its vertices and how far the next one starts.
    uint32_t vertices = 1, step = 1;
    switch (mode) {
    case GL_POINTS: break;
    case GL_LINES: vertices = step = 2; break;
    case GL_LINE_STRIP: vertices = 2; break;
    case GL_TRIANGLES: vertices = step = 3; break;
    case GL_TRIANGLE_STRIP: vertices = 3; break;
    case GL_LINES_ADJACENCY: vertices = step = 4; break;
    case GL_TRIANGLES_ADJACENCY: vertices = step = 6; break;
    case GL_PATCHES: {
        GLint n = 1;
        glGetIntegerv(GL_PATCH_VERTICES, &n);
        vertices = step = uint32_t(std::max(n, 1));
        break;
    }
    default: break;
    }
    // Where each primitive's vertices start, and whether it is an odd
    // triangle of its strip. A strip drawn through indices is cut at the
    // largest index: a strip starts after it, its first triangle even, and
    // the primitives are numbered on through the draw.
    const uint32_t indexSize = indexFormat_ == DXGI_FORMAT_R16_UINT ? 2 : 4;
    struct Primitive {
        uint32_t first;
        bool odd;
    };
    std::vector<Primitive> order;
    if (call.indexed && (mode == GL_LINE_STRIP || mode == GL_TRIANGLE_STRIP)) {
        // Indices past the buffer's end are read as 0, as in Direct3D.
        const auto* b = static_cast<Buffer*>(indexBuffer_.get());
        const uint64_t from = uint64_t(indexOffset_) + uint64_t(call.start) * indexSize;
        const uint64_t end = std::min<uint64_t>(b->desc().ByteWidth, from + uint64_t(call.count) * indexSize);
        std::vector<uint8_t> bytes(size_t(call.count) * indexSize);
        if (end > from)
            glGetNamedBufferSubData(b->gl(), GLintptr(from), GLsizeiptr(end - from), bytes.data());
        const uint32_t cut = indexSize == 2 ? 0xFFFFu : 0xFFFFFFFFu;
        uint32_t run = 0; // indices since the last cut
        for (uint32_t k = 0; k < call.count; ++k) {
            uint32_t index = 0;
            std::memcpy(&index, bytes.data() + size_t(k) * indexSize, indexSize);
            if (index == cut) {
                run = 0;
                continue;
            }
            if (++run >= vertices)
                order.push_back({call.start + k + 1 - vertices, (run - vertices) % 2 == 1});
        }
    } else if (call.count >= vertices) {
        for (uint32_t k = 0; k <= (call.count - vertices) / step; ++k)
            order.push_back({call.start + k * step, k % 2 == 1});
    }
    if (order.empty())
        return;
    const uint32_t primitives = uint32_t(order.size());
    const bool strip = mode == GL_TRIANGLE_STRIP;
    const D3D11_RASTERIZER_DESC& r = raster_ ? static_cast<RasterizerState*>(raster_.get())->desc() : defaultRaster;
    const GLenum front = r.FrontCounterClockwise ? GL_CCW : GL_CW;
    const GLenum turned = r.FrontCounterClockwise ? GL_CW : GL_CCW;
    // The instance-rate vertex buffers, whose offsets move with the instance.
    std::array<uint32_t, 16> divisors{};
    for (const VertexAttribute& a : attributes_)
        if (a.slot < divisors.size())
            divisors[a.slot] = a.divisor;
    for (uint32_t instance = 0; instance < call.instances; ++instance) {
        if (p.instanceBase >= 0)
            glProgramUniform1i(p.gl, p.instanceBase, GLint(instance));
        for (uint32_t slot = 0; slot < divisors.size(); ++slot) {
            auto* b = static_cast<Buffer*>(vertexBuffers_[slot].get());
            if (divisors[slot] == 0 || !b)
                continue;
            const uint64_t moved = offsets_[slot] + uint64_t(instance / divisors[slot]) * strides_[slot];
            glVertexArrayVertexBuffer(vao_, slot, b->gl(), GLintptr(moved), GLsizei(strides_[slot]));
        }
        for (uint32_t primitive = 0; primitive < primitives; ++primitive) {
            if (p.primitiveBase >= 0)
                glProgramUniform1i(p.gl, p.primitiveBase, GLint(primitive));
            if (p.rasterPrimitiveBase >= 0)
                glProgramUniform1i(p.gl, p.rasterPrimitiveBase, p.geometryStage ? 0 : GLint(primitive));
            if (strip)
                glFrontFace(order[primitive].odd ? turned : front);
            const uint32_t first = order[primitive].first;
            if (!call.indexed) {
                glDrawArraysInstancedBaseInstance(mode, GLint(first), GLsizei(vertices), 1, call.startInstance);
            } else {
                const void* offset = reinterpret_cast<const void*>(uintptr_t(indexOffset_) + uintptr_t(first) * indexSize);
                glDrawElementsInstancedBaseVertexBaseInstance(mode, GLsizei(vertices),
                    indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, offset, 1, call.baseVertex, call.startInstance);
            }
            glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT);
        }
    }
    // What later draws read: the counts from 0, the buffers at their offsets.
    for (GLint location : {p.primitiveBase, p.rasterPrimitiveBase, p.instanceBase})
        if (location >= 0)
            glProgramUniform1i(p.gl, location, 0);
    if (strip)
        glFrontFace(front);
    for (uint32_t slot = 0; slot < divisors.size(); ++slot)
        if (auto* b = static_cast<Buffer*>(vertexBuffers_[slot].get()); b && divisors[slot] != 0)
            glVertexArrayVertexBuffer(vao_, slot, b->gl(), GLintptr(offsets_[slot]), GLsizei(strides_[slot]));
}

void ImmediateContext::DrawInstanced(UINT count, UINT instances, UINT start, UINT startInstance)
{
    uint32_t mode = 0;
    if (count == 0 || instances == 0)
        return;
    const Program* p = prepareDraw(mode);
    if (!p)
        return;
    drawCall(*p, mode, {false, start, count, instances, startInstance, 0});
    // What the draw stored through its views is what later reads see, as in Direct3D.
    if (unorderedViewsBound_)
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
}

void ImmediateContext::DrawIndexedInstanced(UINT count, UINT instances, UINT start, INT base, UINT startInstance)
{
    uint32_t mode = 0;
    if (count == 0 || instances == 0 || !indexBuffer_
        || (indexFormat_ != DXGI_FORMAT_R16_UINT && indexFormat_ != DXGI_FORMAT_R32_UINT))
        return;
    const Program* p = prepareDraw(mode);
    if (!p)
        return;
    drawCall(*p, mode, {true, start, count, instances, startInstance, base});
    if (unorderedViewsBound_)
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
}

} // namespace d3d11gl
