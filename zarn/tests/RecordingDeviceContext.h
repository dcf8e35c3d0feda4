#pragma once
// TEST FIXTURE: an immediate device context that passes every call on to the
// real one and remembers what the kernel and the shader binders told it, so
// tests see the arguments of each pipeline call. Install it in place of the
// context's immediate context for the span of a test (ScopedRecording); the
// layer's own helpers (read-back, present) need the real context.

#include "zarn/GraphicsContextZARN.h"

#include <array>
#include <atomic>
#include <map>
#include <vector>

namespace zarn_test {

class RecordingDeviceContext final : public ID3D11DeviceContext {
public:
    // Kinds of the per-stage slot calls.
    enum Kind { Views, Samplers, Buffers, KindCount };
    struct SlotCall {
        UINT start = 0;
        std::vector<void*> slots;
    };
    struct StageCalls {
        // Every call of each kind, in order.
        std::array<std::vector<SlotCall>, KindCount> calls;
        std::vector<void*> shaders;
    };
    struct Targets {
        std::vector<ID3D11RenderTargetView*> views;
        ID3D11DepthStencilView* depth = nullptr;
    };
    struct DepthClear {
        ID3D11DepthStencilView* view;
        UINT flags;
    };
    struct DrawCall {
        UINT count, instances, first;
        bool indexed;
    };

    explicit RecordingDeviceContext(ID3D11DeviceContext* real) : real_(real) { real_->AddRef(); }

    // Pass-through of the COM identity.
    HRESULT QueryInterface(REFIID riid, void** object) override { return real_->QueryInterface(riid, object); }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) {
            real_->Release();
            delete this;
        }
        return left;
    }
    void GetDevice(ID3D11Device** device) override { real_->GetDevice(device); }
    HRESULT GetPrivateData(REFGUID guid, UINT* size, void* data) override {
        return real_->GetPrivateData(guid, size, data);
    }
    HRESULT SetPrivateData(REFGUID guid, UINT size, const void* data) override {
        return real_->SetPrivateData(guid, size, data);
    }

    // Per-stage slots (stage 0 vertex ... 4 pixel).
    void VSSetConstantBuffers(UINT s, UINT n, ID3D11Buffer* const* b) override { slots(0, Buffers, s, n, b); real_->VSSetConstantBuffers(s, n, b); }
    void HSSetConstantBuffers(UINT s, UINT n, ID3D11Buffer* const* b) override { slots(1, Buffers, s, n, b); real_->HSSetConstantBuffers(s, n, b); }
    void DSSetConstantBuffers(UINT s, UINT n, ID3D11Buffer* const* b) override { slots(2, Buffers, s, n, b); real_->DSSetConstantBuffers(s, n, b); }
    void GSSetConstantBuffers(UINT s, UINT n, ID3D11Buffer* const* b) override { slots(3, Buffers, s, n, b); real_->GSSetConstantBuffers(s, n, b); }
    void PSSetConstantBuffers(UINT s, UINT n, ID3D11Buffer* const* b) override { slots(4, Buffers, s, n, b); real_->PSSetConstantBuffers(s, n, b); }
    void VSSetShaderResources(UINT s, UINT n, ID3D11ShaderResourceView* const* v) override { slots(0, Views, s, n, v); real_->VSSetShaderResources(s, n, v); }
    void HSSetShaderResources(UINT s, UINT n, ID3D11ShaderResourceView* const* v) override { slots(1, Views, s, n, v); real_->HSSetShaderResources(s, n, v); }
    void DSSetShaderResources(UINT s, UINT n, ID3D11ShaderResourceView* const* v) override { slots(2, Views, s, n, v); real_->DSSetShaderResources(s, n, v); }
    void GSSetShaderResources(UINT s, UINT n, ID3D11ShaderResourceView* const* v) override { slots(3, Views, s, n, v); real_->GSSetShaderResources(s, n, v); }
    void PSSetShaderResources(UINT s, UINT n, ID3D11ShaderResourceView* const* v) override { slots(4, Views, s, n, v); real_->PSSetShaderResources(s, n, v); }
    void VSSetSamplers(UINT s, UINT n, ID3D11SamplerState* const* x) override { slots(0, Samplers, s, n, x); real_->VSSetSamplers(s, n, x); }
    void HSSetSamplers(UINT s, UINT n, ID3D11SamplerState* const* x) override { slots(1, Samplers, s, n, x); real_->HSSetSamplers(s, n, x); }
    void DSSetSamplers(UINT s, UINT n, ID3D11SamplerState* const* x) override { slots(2, Samplers, s, n, x); real_->DSSetSamplers(s, n, x); }
    void GSSetSamplers(UINT s, UINT n, ID3D11SamplerState* const* x) override { slots(3, Samplers, s, n, x); real_->GSSetSamplers(s, n, x); }
    void PSSetSamplers(UINT s, UINT n, ID3D11SamplerState* const* x) override { slots(4, Samplers, s, n, x); real_->PSSetSamplers(s, n, x); }
    void VSSetShader(ID3D11VertexShader* s, ID3D11ClassInstance* const* i, UINT n) override { stages[0].shaders.push_back(s); real_->VSSetShader(s, i, n); }
    void HSSetShader(ID3D11HullShader* s, ID3D11ClassInstance* const* i, UINT n) override { stages[1].shaders.push_back(s); real_->HSSetShader(s, i, n); }
    void DSSetShader(ID3D11DomainShader* s, ID3D11ClassInstance* const* i, UINT n) override { stages[2].shaders.push_back(s); real_->DSSetShader(s, i, n); }
    void GSSetShader(ID3D11GeometryShader* s, ID3D11ClassInstance* const* i, UINT n) override { stages[3].shaders.push_back(s); real_->GSSetShader(s, i, n); }
    void PSSetShader(ID3D11PixelShader* s, ID3D11ClassInstance* const* i, UINT n) override { stages[4].shaders.push_back(s); real_->PSSetShader(s, i, n); }

    void DrawIndexed(UINT count, UINT start, INT base) override { real_->DrawIndexed(count, start, base); }
    void Draw(UINT count, UINT start) override { real_->Draw(count, start); }
    HRESULT Map(ID3D11Resource* r, UINT sub, D3D11_MAP type, UINT flags, D3D11_MAPPED_SUBRESOURCE* m) override {
        ++maps[r];
        return real_->Map(r, sub, type, flags, m);
    }
    void Unmap(ID3D11Resource* r, UINT sub) override { real_->Unmap(r, sub); }
    void UpdateSubresource(ID3D11Resource* r, UINT sub, const D3D11_BOX* box, const void* data, UINT rowPitch,
                           UINT depthPitch) override {
        real_->UpdateSubresource(r, sub, box, data, rowPitch, depthPitch);
    }
    void IASetInputLayout(ID3D11InputLayout* layout) override {
        ++inputLayoutCalls;
        real_->IASetInputLayout(layout);
    }
    void IASetVertexBuffers(UINT start, UINT n, ID3D11Buffer* const* b, const UINT* strides,
                            const UINT* offsets) override {
        vertexBuffers.assign(b, b + n);
        vertexStrides.assign(strides, strides + n);
        vertexStart = start;
        real_->IASetVertexBuffers(start, n, b, strides, offsets);
    }
    void IASetIndexBuffer(ID3D11Buffer* b, DXGI_FORMAT format, UINT offset) override {
        indexFormat = format;
        real_->IASetIndexBuffer(b, format, offset);
    }
    void DrawIndexedInstanced(UINT count, UINT instances, UINT start, INT base, UINT startInstance) override {
        draws.push_back({count, instances, start, true});
        real_->DrawIndexedInstanced(count, instances, start, base, startInstance);
    }
    void DrawInstanced(UINT count, UINT instances, UINT start, UINT startInstance) override {
        draws.push_back({count, instances, start, false});
        real_->DrawInstanced(count, instances, start, startInstance);
    }
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY t) override {
        topology = t;
        real_->IASetPrimitiveTopology(t);
    }
    void OMSetRenderTargets(UINT n, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* dsv) override {
        targets.push_back({std::vector<ID3D11RenderTargetView*>(views, views + n), dsv});
        real_->OMSetRenderTargets(n, views, dsv);
    }
    void OMSetRenderTargetsAndUnorderedAccessViews(UINT n, ID3D11RenderTargetView* const* views,
        ID3D11DepthStencilView* dsv, UINT start, UINT count, ID3D11UnorderedAccessView* const* uavs,
        const UINT* counts) override {
        real_->OMSetRenderTargetsAndUnorderedAccessViews(n, views, dsv, start, count, uavs, counts);
    }
    void OMSetBlendState(ID3D11BlendState* s, const FLOAT factor[4], UINT mask) override {
        ++blendCalls;
        real_->OMSetBlendState(s, factor, mask);
    }
    void OMSetDepthStencilState(ID3D11DepthStencilState* s, UINT ref) override { real_->OMSetDepthStencilState(s, ref); }
    void RSSetState(ID3D11RasterizerState* s) override { real_->RSSetState(s); }
    void RSSetViewports(UINT n, const D3D11_VIEWPORT* v) override {
        viewports.assign(v, v + n);
        real_->RSSetViewports(n, v);
    }
    void RSSetScissorRects(UINT n, const D3D11_RECT* r) override { real_->RSSetScissorRects(n, r); }
    void ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT color[4]) override {
        colourClears.push_back(view);
        real_->ClearRenderTargetView(view, color);
    }
    void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, FLOAT depth, UINT8 stencil) override {
        depthClears.push_back({view, flags});
        real_->ClearDepthStencilView(view, flags, depth, stencil);
    }
    void ClearState() override { real_->ClearState(); }
    void Flush() override { real_->Flush(); }

    // The last slot call of a stage and kind, or null.
    const SlotCall* lastSlots(int stage, Kind kind) const {
        const auto& list = stages[stage].calls[kind];
        return list.empty() ? nullptr : &list.back();
    }

    std::array<StageCalls, 5> stages;
    std::map<ID3D11Resource*, int> maps;
    int inputLayoutCalls = 0;
    int blendCalls = 0;
    UINT vertexStart = 0;
    std::vector<ID3D11Buffer*> vertexBuffers;
    std::vector<UINT> vertexStrides;
    DXGI_FORMAT indexFormat = DXGI_FORMAT_UNKNOWN;
    D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    std::vector<Targets> targets;
    std::vector<D3D11_VIEWPORT> viewports;
    std::vector<ID3D11RenderTargetView*> colourClears;
    std::vector<DepthClear> depthClears;
    std::vector<DrawCall> draws;

private:
    template <typename T>
    void slots(int stage, Kind kind, UINT start, UINT n, T* const* objects) {
        SlotCall call{start, {}};
        for (UINT i = 0; i < n; ++i) {
            call.slots.push_back(objects[i]);
        }
        stages[stage].calls[kind].push_back(std::move(call));
    }

    ID3D11DeviceContext* real_;
    std::atomic<ULONG> refs_{1};
};

// Puts a recorder in place of the context's immediate context until it goes.
class ScopedRecording {
public:
    explicit ScopedRecording(GraphicsContextZARN& context) : context_(context), real_(context.immediateContext.get()) {
        recorder = new RecordingDeviceContext(real_);
        real_->AddRef();
        context_.immediateContext.reset(recorder);
    }
    ~ScopedRecording() {
        // The recorder's reference goes with it; the context takes back its own.
        context_.immediateContext.reset(real_);
    }
    ScopedRecording(const ScopedRecording&) = delete;
    ScopedRecording& operator=(const ScopedRecording&) = delete;

    RecordingDeviceContext* recorder;

private:
    GraphicsContextZARN& context_;
    ID3D11DeviceContext* real_;
};

} // namespace zarn_test
