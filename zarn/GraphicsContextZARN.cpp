#include "zarn/GraphicsContextZARN.h"

#include "zarn/DeviceSetup.h"

#include "vandril/app/Window.h"
#include "vandril/core/Logger.h"
#include "vandril/core/Text.h"

#include <SDL.h>

#include <cwchar>
#include <vector>

namespace {

std::string adapterDescription(const DXGI_ADAPTER_DESC1& desc) {
    return wideToUtf8(std::wstring_view(desc.Description, wcsnlen(desc.Description, std::size(desc.Description))));
}

} // namespace

GraphicsContextZARN::GraphicsContextZARN(TaskManager* contextTaskManager, const GraphicsContextDesc& desc,
                                         const std::vector<GpuAdapterInfo>* adapters)
    : GraphicsContext(contextTaskManager, desc) {
    currentGraphicsContext = this;
    if (window) {
        followWindowResizes(window->resized);
    }
    ComPtr<IDXGIFactory1> factory;
    status = CreateDXGIFactory1(IID_IDXGIFactory1, factory.putVoid());
    if (FAILED(status)) {
        return;
    }
    status = createDevice(factory.get());
    if (FAILED(status)) {
        return;
    }
    // On this system the window handle is the window's SDL window.
    HWND windowHandle = window ? window->sdlWindow.get() : nullptr;
    status = createSwapChain(factory.get(), windowHandle);
    if (FAILED(status)) {
        return;
    }
    status = createRenderTargets();
    if (FAILED(status)) {
        return;
    }
    D3D11_FEATURE_DATA_THREADING threading{};
    if (SUCCEEDED(device->CheckFeatureSupport(D3D11_FEATURE_THREADING, &threading, sizeof threading))) {
        driverThreadingSupport = threading.DriverConcurrentCreates && threading.DriverCommandLists;
    }
    fillDeviceInfo(adapters);
}

GraphicsContextZARN::~GraphicsContextZARN() {
    if (currentGraphicsContext == this) {
        currentGraphicsContext = nullptr;
    }
    backBufferView.reset();
    backBuffer.reset();
    depthStencilBuffer.reset();
    depthStencilView.reset();
    swapChain.reset();
    adapter.reset();
    device.reset();
    device1.reset();
    device2.reset();
    infoQueue.reset();
    annotation.reset();
    if (immediateContext2) {
        immediateContext2->ClearState();
        immediateContext2->Flush();
    }
    if (immediateContext) {
        immediateContext->ClearState();
        immediateContext->Flush();
    }
    immediateContext.reset();
    immediateContext1.reset();
    immediateContext2.reset();
    if (debug) {
        debug->ReportLiveDeviceObjects(D3D11_RLDO_SUMMARY | D3D11_RLDO_DETAIL);
        debug.reset();
    }
}

HRESULT GraphicsContextZARN::createDevice(IDXGIFactory1* factory) {
    std::vector<ComPtr<IDXGIAdapter1>> adapters;
    std::vector<uint32_t> vendorIds;
    for (UINT i = 0;; ++i) {
        ComPtr<IDXGIAdapter1> candidate;
        if (FAILED(factory->EnumAdapters1(i, candidate.put()))) {
            break;
        }
        DXGI_ADAPTER_DESC1 desc{};
        candidate->GetDesc1(&desc);
        consoleLogger->trace("Adapter: {}, VendorID:{}, DeviceID:{}", adapterDescription(desc), desc.VendorId,
                             desc.DeviceId);
        vendorIds.push_back(desc.VendorId);
        adapters.push_back(std::move(candidate));
    }
    if (adapters.empty()) {
        return DXGI_ERROR_NOT_FOUND;
    }
    IDXGIAdapter1* chosen = adapters[chooseAdapter(vendorIds)].get();
    const HRESULT result = createDeviceWithFallback(&D3D11CreateDevice, chosen, device.put(), &featureLevel,
                                                    immediateContext.put());
    if (FAILED(result)) {
        return result;
    }
    if (featureLevel >= D3D_FEATURE_LEVEL_11_1 && SUCCEEDED(device->QueryInterface(IID_PPV_ARGS(device1.put())))) {
        device1->GetImmediateContext1(immediateContext1.put());
        if (SUCCEEDED(device->QueryInterface(IID_PPV_ARGS(device2.put())))) {
            device2->GetImmediateContext2(immediateContext2.put());
        }
    }
    chosen->AddRef();
    adapter.reset(chosen);
    if (SUCCEEDED(device->QueryInterface(IID_PPV_ARGS(debug.put())))) {
        debug->QueryInterface(IID_PPV_ARGS(infoQueue.put()));
    }
    if (FAILED(immediateContext->QueryInterface(IID_PPV_ARGS(annotation.put())))) {
        consoleLogger->error("Failed to create ID3DUserDefinedAnnotation");
    }
    return result;
}

HRESULT GraphicsContextZARN::createSwapChain(IDXGIFactory1* factory, HWND windowHandle) {
    if (windowHandle == nullptr) {
        // The layer would take a null handle as "the program's window"; a
        // context without a window of its own has no swap chain.
        return DXGI_ERROR_INVALID_CALL;
    }
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(windowHandle), &width, &height);
    pixelWidth = width;
    pixelHeight = height;
    ComPtr<IDXGIFactory2> factory2;
    HRESULT result = factory->QueryInterface(IID_PPV_ARGS(factory2.put()));
    if (result == S_OK && featureLevel >= D3D_FEATURE_LEVEL_11_1) {
        const DXGI_SWAP_CHAIN_DESC1 desc{UINT(width), UINT(height), DXGI_FORMAT_R8G8B8A8_UNORM, FALSE, {1, 0},
                                         DXGI_USAGE_RENDER_TARGET_OUTPUT, 2, DXGI_SCALING_STRETCH,
                                         DXGI_SWAP_EFFECT_DISCARD, DXGI_ALPHA_MODE_IGNORE,
                                         DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH};
        const DXGI_SWAP_CHAIN_FULLSCREEN_DESC fullscreen{{60, 1}, DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED,
                                                         DXGI_MODE_SCALING_UNSPECIFIED, TRUE};
        ComPtr<IDXGISwapChain1> chain;
        result = factory2->CreateSwapChainForHwnd(device.get(), windowHandle, &desc, &fullscreen, nullptr, chain.put());
        if (SUCCEEDED(result)) {
            swapChain.reset(chain.get());
            chain.get()->AddRef();
        }
        return result;
    }
    DXGI_SWAP_CHAIN_DESC desc{};
    desc.BufferDesc = {UINT(width), UINT(height), {60, 1}, DXGI_FORMAT_R8G8B8A8_UNORM,
                       DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED, DXGI_MODE_SCALING_UNSPECIFIED};
    desc.SampleDesc = {1, 0};
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.OutputWindow = windowHandle;
    desc.Windowed = TRUE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    return factory->CreateSwapChain(device.get(), &desc, swapChain.put());
}

HRESULT GraphicsContextZARN::createRenderTargets() {
    DXGI_SWAP_CHAIN_DESC chainDesc{};
    HRESULT result = swapChain->GetDesc(&chainDesc);
    if (FAILED(result)) {
        return result;
    }
    result = swapChain->GetBuffer(0, IID_PPV_ARGS(backBuffer.put()));
    if (FAILED(result)) {
        return result;
    }
    setDebugObjectName(backBuffer.get(), "BackBuffer");
    D3D11_RENDER_TARGET_VIEW_DESC viewDesc{};
    viewDesc.Format = chainDesc.BufferDesc.Format;
    viewDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    viewDesc.Texture2D = {0};
    result = device->CreateRenderTargetView(backBuffer.get(), &viewDesc, backBufferView.put());
    if (FAILED(result)) {
        return result;
    }
    setDebugObjectName(backBufferView.get(), "BackBufferView");
    const D3D11_TEXTURE2D_DESC depthDesc{UINT(pixelWidth), UINT(pixelHeight), 1, 1, DXGI_FORMAT_D32_FLOAT_S8X24_UINT,
                                         {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL, 0, 0};
    result = device->CreateTexture2D(&depthDesc, nullptr, depthStencilBuffer.put());
    if (FAILED(result)) {
        return result;
    }
    setDebugObjectName(depthStencilBuffer.get(), "MainDepthStencilBuffer");
    D3D11_DEPTH_STENCIL_VIEW_DESC depthViewDesc{};
    depthViewDesc.Format = DXGI_FORMAT_D32_FLOAT_S8X24_UINT;
    depthViewDesc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    depthViewDesc.Flags = 0;
    depthViewDesc.Texture2D = {0};
    result = device->CreateDepthStencilView(depthStencilBuffer.get(), &depthViewDesc, depthStencilView.put());
    if (FAILED(result)) {
        return result;
    }
    setDebugObjectName(depthStencilView.get(), "MainDepthStencilView");
    ID3D11RenderTargetView* views[] = {backBufferView.get()};
    immediateContext->OMSetRenderTargets(1, views, depthStencilView.get());
    return S_OK;
}

void GraphicsContextZARN::fillDeviceInfo(const std::vector<GpuAdapterInfo>* adapters) {
    DXGI_ADAPTER_DESC1 desc{};
    if (adapters != nullptr && SUCCEEDED(adapter->GetDesc1(&desc))) {
        for (const GpuAdapterInfo& info : *adapters) {
            if (info.vendor.pciVendorId == desc.VendorId && info.deviceId == desc.DeviceId) {
                deviceInfo.adapter = info;
                break;
            }
        }
    }
    if (const std::optional<ApiVersions> versions = apiVersions(featureLevel, bool(device2))) {
        deviceInfo.apiVersionMajor = versions->apiMajor;
        deviceInfo.apiVersionMinor = versions->apiMinor;
        deviceInfo.shadingLanguageVersionMajor = versions->shadingLanguageMajor;
        deviceInfo.shadingLanguageVersionMinor = versions->shadingLanguageMinor;
    }
}

void GraphicsContextZARN::present() {
    // Without a back-buffer view (a failed resize) there is nothing to show.
    if (!swapChain || !backBufferView) {
        return;
    }
    swapChain->Present(1, 0);
    swapChain->GetBuffer(0, IID_PPV_ARGS(backBuffer.put()));
}

void GraphicsContextZARN::onResize(const WindowResizeEvent&) {
    consoleLogger->info("ZARN: Resizing render targets to {} x {}", pixelWidth, pixelHeight);
    if (!swapChain) {
        return;
    }
    // A minimised window has no area: buffers of that size cannot exist, so the
    // current ones stay until the window has a size again.
    if (pixelWidth <= 0 || pixelHeight <= 0) {
        return;
    }
    backBuffer.reset();
    backBufferView.reset();
    depthStencilBuffer.reset();
    depthStencilView.reset();
    immediateContext->OMSetRenderTargets(0, nullptr, nullptr);
    HRESULT result = swapChain->ResizeBuffers(0, UINT(pixelWidth), UINT(pixelHeight), DXGI_FORMAT_UNKNOWN,
                                              DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH);
    if (FAILED(result)) {
        consoleLogger->error("ZARN: Failed ResizeBuffers on window resize {}", result);
        return;
    }
    result = createRenderTargets();
    if (FAILED(result)) {
        consoleLogger->error("ZARN: Failed to recreate the render target on window resize {}", result);
        backBuffer.reset();
        backBufferView.reset();
        depthStencilBuffer.reset();
        depthStencilView.reset();
    }
}
