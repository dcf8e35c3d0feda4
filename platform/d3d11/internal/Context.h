#pragma once
// The immediate context: Direct3D 11 pipeline state kept as bound objects,
// turned into OpenGL state at each draw. Context's thread only.

#include "platform/d3d11/internal/Objects.h"
#include "platform/d3d11/internal/ProgramCache.h"

#include <map>
#include <tuple>

namespace d3d11gl {

uint32_t glComparison(D3D11_COMPARISON_FUNC f);

// One linked OpenGL program for a combination of stage objects, with where
// each stage's constant buffers and texture/sampler pairs go.
struct Program {
    uint32_t gl = 0;
    struct Block {
        uint32_t stage = 0, slot = 0, binding = 0;
        uint32_t d3dSize = 0, glSize = 0;
        std::vector<CopyRun> runs;
        bool sameOffsets = false; // every run keeps its offset: bind the buffer as it is
        uint32_t ubo = 0;         // repacked copy
        uint64_t sourceSerial = 0, sourceVersion = 0;
    };
    struct TextureUnit {
        uint32_t stage = 0, textureSlot = 0, unit = 0;
        int32_t samplerSlot = -1;
        bool compares = false; // a shadow sampler: the view's comparable texture is bound
    };
    std::vector<Block> blocks;
    std::vector<TextureUnit> units;
    uint32_t controlPoints = 0;
    bool hasTessellation = false;
    uint32_t geometryPatch = 0; // control points of the patches the geometry stage reads, 0 for none
    uint32_t clipDistances = 0; // planes written by the last stage before the rasteriser
    uint32_t writtenTargets = 0; // render targets the pixel stage writes (bit i: target i)
    // The pixel stage has rasterizer-ordered views and the driver no
    // fragment shader interlock: draws go primitive by primitive.
    bool primitiveOrder = false;
    bool geometryStage = false;
    // Of the uniforms that offset the counts a split draw's stages read (Objects.h); -1 when none reads it.
    int32_t primitiveBase = -1, rasterPrimitiveBase = -1, instanceBase = -1;
    std::string error;          // why gl is 0: the stages do not compile or link together
};

class ImmediateContext final : public DeviceChild<ID3D11DeviceContext2> {
public:
    explicit ImmediateContext(Device* device);
    ~ImmediateContext() override;

    void VSSetConstantBuffers(UINT s, UINT n, ID3D11Buffer* const* b) override { setBuffers(0, s, n, b); }
    void HSSetConstantBuffers(UINT s, UINT n, ID3D11Buffer* const* b) override { setBuffers(1, s, n, b); }
    void DSSetConstantBuffers(UINT s, UINT n, ID3D11Buffer* const* b) override { setBuffers(2, s, n, b); }
    void GSSetConstantBuffers(UINT s, UINT n, ID3D11Buffer* const* b) override { setBuffers(3, s, n, b); }
    void PSSetConstantBuffers(UINT s, UINT n, ID3D11Buffer* const* b) override { setBuffers(4, s, n, b); }
    void VSSetShaderResources(UINT s, UINT n, ID3D11ShaderResourceView* const* v) override { setViews(0, s, n, v); }
    void HSSetShaderResources(UINT s, UINT n, ID3D11ShaderResourceView* const* v) override { setViews(1, s, n, v); }
    void DSSetShaderResources(UINT s, UINT n, ID3D11ShaderResourceView* const* v) override { setViews(2, s, n, v); }
    void GSSetShaderResources(UINT s, UINT n, ID3D11ShaderResourceView* const* v) override { setViews(3, s, n, v); }
    void PSSetShaderResources(UINT s, UINT n, ID3D11ShaderResourceView* const* v) override { setViews(4, s, n, v); }
    void VSSetSamplers(UINT s, UINT n, ID3D11SamplerState* const* x) override { setSamplers(0, s, n, x); }
    void HSSetSamplers(UINT s, UINT n, ID3D11SamplerState* const* x) override { setSamplers(1, s, n, x); }
    void DSSetSamplers(UINT s, UINT n, ID3D11SamplerState* const* x) override { setSamplers(2, s, n, x); }
    void GSSetSamplers(UINT s, UINT n, ID3D11SamplerState* const* x) override { setSamplers(3, s, n, x); }
    void PSSetSamplers(UINT s, UINT n, ID3D11SamplerState* const* x) override { setSamplers(4, s, n, x); }
    void VSSetShader(ID3D11VertexShader* s, ID3D11ClassInstance* const*, UINT) override { setShader(0, s); }
    void HSSetShader(ID3D11HullShader* s, ID3D11ClassInstance* const*, UINT) override { setShader(1, s); }
    void DSSetShader(ID3D11DomainShader* s, ID3D11ClassInstance* const*, UINT) override { setShader(2, s); }
    void GSSetShader(ID3D11GeometryShader* s, ID3D11ClassInstance* const*, UINT) override { setShader(3, s); }
    void PSSetShader(ID3D11PixelShader* s, ID3D11ClassInstance* const*, UINT) override { setShader(4, s); }

    void DrawIndexed(UINT count, UINT start, INT base) override { DrawIndexedInstanced(count, 1, start, base, 0); }
    void Draw(UINT count, UINT start) override { DrawInstanced(count, 1, start, 0); }
    HRESULT Map(ID3D11Resource*, UINT, D3D11_MAP, UINT, D3D11_MAPPED_SUBRESOURCE*) override;
    void Unmap(ID3D11Resource*, UINT) override;
    void UpdateSubresource(ID3D11Resource*, UINT, const D3D11_BOX*, const void*, UINT, UINT) override;
    void IASetInputLayout(ID3D11InputLayout* layout) override;
    void IASetVertexBuffers(UINT start, UINT n, ID3D11Buffer* const* b, const UINT* strides, const UINT* offsets) override;
    void IASetIndexBuffer(ID3D11Buffer* b, DXGI_FORMAT format, UINT offset) override;
    void DrawIndexedInstanced(UINT count, UINT instances, UINT start, INT base, UINT startInstance) override;
    void DrawInstanced(UINT count, UINT instances, UINT start, UINT startInstance) override;
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY t) override { topology_ = t; }
    void OMSetRenderTargets(UINT n, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* dsv) override;
    void OMSetRenderTargetsAndUnorderedAccessViews(UINT n, ID3D11RenderTargetView* const* views,
        ID3D11DepthStencilView* dsv, UINT start, UINT count, ID3D11UnorderedAccessView* const* uavs,
        const UINT* counts) override;
    void OMSetBlendState(ID3D11BlendState* s, const FLOAT factor[4], UINT mask) override;
    void OMSetDepthStencilState(ID3D11DepthStencilState* s, UINT ref) override;
    void RSSetState(ID3D11RasterizerState* s) override;
    void RSSetViewports(UINT n, const D3D11_VIEWPORT* v) override;
    void RSSetScissorRects(UINT n, const D3D11_RECT* r) override;
    void ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT color[4]) override;
    void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, FLOAT depth, UINT8 stencil) override;
    void ClearState() override;
    void Flush() override;

    // Layer-internal: annotation events and the swap chain's back-buffer reads.
    int pushGroup(const std::string& name);
    int popGroup();

protected:
    void* queryExtra(REFIID riid) override;

private:
    struct StageState {
        std::array<Ref<ID3D11Buffer>, D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT> buffers;
        std::array<Ref<ID3D11ShaderResourceView>, D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT> views;
        std::array<Ref<ID3D11SamplerState>, D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT> samplers;
        Ref<ID3D11DeviceChild> shader;
        ShaderCore* core = nullptr;
    };

    void setBuffers(uint32_t stage, UINT start, UINT n, ID3D11Buffer* const* b);
    void setViews(uint32_t stage, UINT start, UINT n, ID3D11ShaderResourceView* const* v);
    void setSamplers(uint32_t stage, UINT start, UINT n, ID3D11SamplerState* const* s);
    void setShader(uint32_t stage, ID3D11DeviceChild* shader);
    bool begin(); // makes the context current, realises pending objects
    // The program of the draw, with everything bound; null when nothing is drawn.
    Program* prepareDraw(uint32_t& mode);
    // One draw, as DrawInstanced (indexed: DrawIndexedInstanced) gives it, in
    // the current mode; one call of OpenGL's unless `p` draws primitive by primitive.
    struct DrawCall {
        bool indexed = false;
        uint32_t start = 0, count = 0, instances = 0, startInstance = 0;
        int32_t baseVertex = 0;
    };
    void drawCall(const Program& p, uint32_t mode, const DrawCall& call);
    void drawInPrimitiveOrder(const Program& p, uint32_t mode, const DrawCall& call);
    // Programs are cached per combination of stage objects and per set of
    // vertex attribute locations whose alpha reads 1.
    struct ProgramKey {
        std::array<uint64_t, stageCount> serials{};
        uint32_t opaqueAlphaLocations = 0;
        friend bool operator<(const ProgramKey& a, const ProgramKey& b)
        {
            return std::tie(a.serials, a.opaqueAlphaLocations) < std::tie(b.serials, b.opaqueAlphaLocations);
        }
    };

    Program* program(uint32_t opaqueAlphaLocations);
    void dropProgramsOf(const std::vector<uint64_t>& shaderSerials);
    std::unique_ptr<Program> link(uint32_t opaqueAlphaLocations);
    std::optional<std::vector<ProgramStageText>> stageTexts(uint32_t opaqueAlphaLocations);
    uint32_t linkFromText(Program& p, uint32_t opaqueAlphaLocations);
    bool bindFramebuffer();
    // Matches the bound layout's elements by semantic to the bound vertex
    // shader's inputs into attributes_; returns the locations fed B8G8R8X8 data.
    uint32_t matchVertexInputs();
    void bindVertexInput();
    // False, with a message for the info queue, when a shader-resource view
    // bound at a register a stage reads is of another dimension than the
    // stage declares there (a TEXTURE2D view at a Texture2DMS, any texture
    // view at a Buffer ...), or an unordered access view at a register the
    // pixel stage reads: Direct3D does not run such a draw.
    bool viewDimensionsMatch();
    // False, with a message for the info queue, when a bound texture cannot be read as the program reads it.
    bool bindResources(Program& p);
    // The pixel stage's unordered access views at the image units of their
    // slots; false, with a message for the info queue, when a view's format
    // is none OpenGL stores to as an image.
    bool bindUnorderedAccessViews();
    void applyFixedFunction(uint32_t writtenTargets);

    StageState stages_[stageCount];
    Ref<ID3D11InputLayout> layout_;
    std::array<Ref<ID3D11Buffer>, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT> vertexBuffers_;
    std::array<UINT, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT> strides_{}, offsets_{};
    Ref<ID3D11Buffer> indexBuffer_;
    DXGI_FORMAT indexFormat_ = DXGI_FORMAT_UNKNOWN;
    UINT indexOffset_ = 0;
    D3D11_PRIMITIVE_TOPOLOGY topology_ = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    std::array<Ref<ID3D11RenderTargetView>, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT> renderTargets_;
    UINT renderTargetCount_ = 0;
    Ref<ID3D11DepthStencilView> depthStencil_;
    std::array<Ref<ID3D11UnorderedAccessView>, D3D11_PS_CS_UAV_REGISTER_COUNT> unorderedViews_;
    bool unorderedViewsBound_ = false; // at the last draw: its stores are made visible after it
    bool framebufferDirty_ = true;
    bool depthAttached_ = false; // whether drawFbo_ holds the bound depth-stencil view
    Ref<ID3D11BlendState> blend_;
    FLOAT blendFactor_[4] = {1, 1, 1, 1};
    UINT sampleMask_ = 0xffffffffu;
    Ref<ID3D11DepthStencilState> depthState_;
    UINT stencilRef_ = 0;
    Ref<ID3D11RasterizerState> raster_;
    // Direct3D sets every viewport and scissor rectangle at once; those past
    // the count of the last call are unset (an empty area here).
    std::array<D3D11_VIEWPORT, D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE> viewports_{};
    std::array<D3D11_RECT, D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE> scissors_{};

    uint32_t vao_ = 0, drawFbo_ = 0, clearColorFbo_ = 0, clearDepthFbo_ = 0;
    uint32_t defaultSampler_ = 0, pointSampler_ = 0, dummyUbo_ = 0;
    uint32_t enabledAttributes_ = 0;
    std::map<ProgramKey, std::unique_ptr<Program>> programs_;
    std::vector<VertexAttribute> attributes_; // the current draw's vertex input
    std::vector<uint8_t> scratch_;
    int groupDepth_ = 0;
};

} // namespace d3d11gl
