#pragma once
// The device: owner of the OpenGL context, the free-threaded creation side
// of Direct3D 11, and the bookkeeping every device child shares (pending
// realisation, deferred deletion, live objects).
//
// Threading: the thread that creates the device is the context's thread; the
// OpenGL context is current there and only there. Objects created on other
// threads keep their description and initial data and are queued; the
// context's thread makes their OpenGL objects (realises them) at its next
// call that uses objects (draws, clears, maps, state setting). OpenGL names
// of objects released on other threads are queued for deletion likewise.

#include "platform/d3d11/d3d11.h"
#include "platform/d3d11/internal/ComObject.h"
#include "platform/d3d11/internal/GlContext.h"

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace d3d11gl {

class ImmediateContext;

// Something that owns OpenGL objects made on the context's thread.
class Realisable {
public:
    virtual ~Realisable() = default;
    // Called on the context's thread with the context current; idempotent.
    virtual void realise() = 0;
    virtual void addRef() = 0;
    virtual void release() = 0;
};

// Entry of the live-object report.
class LiveObject {
public:
    virtual ~LiveObject() = default;
    virtual std::string describe() const = 0;
};

class Device final : public ComObject<ID3D11Device2> {
public:
    Device(std::unique_ptr<GlContext> gl, UINT flags, D3D_FEATURE_LEVEL level);
    ~Device() override;

    bool initialise(std::string& error);

    // ID3D11Device
    HRESULT CreateBuffer(const D3D11_BUFFER_DESC*, const D3D11_SUBRESOURCE_DATA*, ID3D11Buffer**) override;
    HRESULT CreateTexture1D(const D3D11_TEXTURE1D_DESC*, const D3D11_SUBRESOURCE_DATA*, ID3D11Texture1D**) override;
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC*, const D3D11_SUBRESOURCE_DATA*, ID3D11Texture2D**) override;
    HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC*, const D3D11_SUBRESOURCE_DATA*, ID3D11Texture3D**) override;
    HRESULT CreateShaderResourceView(ID3D11Resource*, const D3D11_SHADER_RESOURCE_VIEW_DESC*, ID3D11ShaderResourceView**) override;
    HRESULT CreateUnorderedAccessView(ID3D11Resource*, const D3D11_UNORDERED_ACCESS_VIEW_DESC*, ID3D11UnorderedAccessView**) override;
    HRESULT CreateRenderTargetView(ID3D11Resource*, const D3D11_RENDER_TARGET_VIEW_DESC*, ID3D11RenderTargetView**) override;
    HRESULT CreateDepthStencilView(ID3D11Resource*, const D3D11_DEPTH_STENCIL_VIEW_DESC*, ID3D11DepthStencilView**) override;
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC*, UINT, const void*, SIZE_T, ID3D11InputLayout**) override;
    HRESULT CreateVertexShader(const void*, SIZE_T, ID3D11ClassLinkage*, ID3D11VertexShader**) override;
    HRESULT CreateGeometryShader(const void*, SIZE_T, ID3D11ClassLinkage*, ID3D11GeometryShader**) override;
    HRESULT CreatePixelShader(const void*, SIZE_T, ID3D11ClassLinkage*, ID3D11PixelShader**) override;
    HRESULT CreateHullShader(const void*, SIZE_T, ID3D11ClassLinkage*, ID3D11HullShader**) override;
    HRESULT CreateDomainShader(const void*, SIZE_T, ID3D11ClassLinkage*, ID3D11DomainShader**) override;
    HRESULT CreateBlendState(const D3D11_BLEND_DESC*, ID3D11BlendState**) override;
    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC*, ID3D11DepthStencilState**) override;
    HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC*, ID3D11RasterizerState**) override;
    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC*, ID3D11SamplerState**) override;
    HRESULT CheckFormatSupport(DXGI_FORMAT, UINT*) override;
    HRESULT CheckFeatureSupport(D3D11_FEATURE, void*, UINT) override;
    D3D_FEATURE_LEVEL GetFeatureLevel() override { return level_; }
    void GetImmediateContext(ID3D11DeviceContext**) override;
    void GetImmediateContext1(ID3D11DeviceContext1**) override;
    void GetImmediateContext2(ID3D11DeviceContext2**) override;

    // Layer-internal
    bool onContextThread() const { return std::this_thread::get_id() == contextThread_; }
    bool makeCurrent() { return gl_->makeCurrent(); }
    GlContext& gl() { return *gl_; }
    // Realises `object` now when on the context's thread, else queues it.
    void realiseOrQueue(Realisable* object);
    // Context's thread: realise queued objects and delete queued GL names.
    void flushPending();
    // Any thread: OpenGL names to delete on the context's thread.
    void deleteLater(std::function<void()> deleter);
    void registerLive(LiveObject* object);
    void unregisterLive(LiveObject* object);
    void reportLive(UINT flags);
    uint64_t nextSerial() { return serial_.fetch_add(1) + 1; }
    // Any thread: a shader object is gone; programs linked from it can go too.
    void shaderDestroyed(uint64_t serial);
    std::vector<uint64_t> takeDestroyedShaders();
    void contextDestroyed(ImmediateContext* context);
    // Any thread: a message for the debug device's info queue; other devices
    // keep none.
    void report(D3D11_MESSAGE_CATEGORY category, D3D11_MESSAGE_SEVERITY severity, const std::string& text);
    struct StoredMessage {
        D3D11_MESSAGE_CATEGORY category;
        D3D11_MESSAGE_SEVERITY severity;
        std::string text;
    };
    std::vector<StoredMessage> storedMessages();
    void clearStoredMessages();

protected:
    void* queryExtra(REFIID riid) override;

private:
    template <class Shader, class Interface>
    HRESULT createShader(const void* code, SIZE_T length, uint32_t stage, Interface** out);

    std::unique_ptr<GlContext> gl_;
    UINT flags_;
    D3D_FEATURE_LEVEL level_;
    std::thread::id contextThread_;
    std::array<UINT, 133> formatSupport_{};
    std::atomic<uint64_t> serial_{0};

    std::mutex pendingMutex_;
    std::vector<Realisable*> pending_;              // each holds a reference
    std::vector<std::function<void()>> deletions_;
    std::vector<uint64_t> destroyedShaders_;

    std::mutex messagesMutex_;
    std::deque<StoredMessage> messages_;

    std::mutex liveMutex_;
    std::set<LiveObject*> live_;

    std::mutex contextMutex_;
    ImmediateContext* context_ = nullptr; // not owned: the context holds the device
};

// Shared part of every device child: the device reference, private data and
// the live-object entry.
template <class Interface>
class DeviceChild : public ComObject<Interface>, public LiveObject {
public:
    explicit DeviceChild(Device* device, const char* typeName) : device_(retain(device)), typeName_(typeName)
    {
        device->registerLive(this);
    }
    ~DeviceChild() override { device_->unregisterLive(this); }

    void GetDevice(ID3D11Device** device) override
    {
        if (device) {
            device_->AddRef();
            *device = device_.get();
        }
    }

    HRESULT GetPrivateData(REFGUID guid, UINT* dataSize, void* data) override
    {
        if (!dataSize)
            return E_INVALIDARG;
        std::lock_guard lock(privateMutex_);
        auto it = private_.find(key(guid));
        if (it == private_.end()) {
            *dataSize = 0;
            return DXGI_ERROR_NOT_FOUND;
        }
        if (!data) {
            *dataSize = UINT(it->second.size());
            return S_OK;
        }
        if (*dataSize < it->second.size())
            return E_INVALIDARG;
        std::memcpy(data, it->second.data(), it->second.size());
        *dataSize = UINT(it->second.size());
        return S_OK;
    }

    HRESULT SetPrivateData(REFGUID guid, UINT dataSize, const void* data) override
    {
        std::lock_guard lock(privateMutex_);
        if (!data || dataSize == 0) {
            private_.erase(key(guid));
            return S_OK;
        }
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        private_[key(guid)] = std::vector<uint8_t>(bytes, bytes + dataSize);
        return S_OK;
    }

    std::string describe() const override
    {
        std::string name;
        {
            std::lock_guard lock(privateMutex_);
            auto it = private_.find(key(WKPDID_D3DDebugObjectName));
            if (it != private_.end())
                name.assign(it->second.begin(), it->second.end());
        }
        return std::string(typeName_) + " refs=" + std::to_string(this->refCount()) + (name.empty() ? "" : " name=\"" + name + "\"");
    }

    Device* device() const { return device_.get(); }

private:
    static std::string key(REFGUID g) { return std::string(reinterpret_cast<const char*>(&g), sizeof(GUID)); }

    Ref<Device> device_;
    const char* typeName_;
    mutable std::mutex privateMutex_;
    std::map<std::string, std::vector<uint8_t>> private_;
};

// Global switch for tests: with it off, constant buffers are bound to OpenGL
// in their Direct3D packing without the repack, which must break shaders
// whose layouts differ.
void setConstantRepackEnabled(bool enabled);
bool constantRepackEnabled();

} // namespace d3d11gl
