#pragma once
// The Direct3D 11 graphics context: the adapter in use, the device with its
// immediate context, the swap chain on the program's window, the back buffer
// with its render-target view and the main depth-stencil buffer with its view.
// It becomes currentGraphicsContext when constructed.
//
// Threads: constructed, presented, resized and destroyed on the main thread;
// workers may use `device` for resource creation, never `immediateContext`.

#include "zarn/ComPtr.h"
#include "zarn/CurrentContext.h"

#include "vandril/render/GraphicsContext.h"

#include "platform/d3d11/d3d11.h"

#include <vector>

class GraphicsContextZARN final : public GraphicsContext {
public:
    // Runs every creation step in turn and stops at the first failure, whose
    // result becomes the status; isValid reports it. `adapters` is read during
    // the call only and may be null.
    GraphicsContextZARN(TaskManager* contextTaskManager, const GraphicsContextDesc& desc,
                        const std::vector<GpuAdapterInfo>* adapters);
    ~GraphicsContextZARN() override;

    // Presents with sync interval 1 and fetches the back buffer again; does
    // nothing while the back buffer has no view (a failed resize).
    void present() override;
    bool isValid() const override { return status == S_OK; }
    // Recreates the back buffer and depth buffer at the new pixel size. A zero
    // width or height (a minimised window) keeps the current buffers.
    void onResize(const WindowResizeEvent& event) override;

    ComPtr<IDXGIAdapter1> adapter;
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11Device1> device1;
    ComPtr<ID3D11Device2> device2;
    ComPtr<ID3D11Debug> debug;
    ComPtr<ID3D11InfoQueue> infoQueue;
    ComPtr<ID3D11DeviceContext> immediateContext;
    ComPtr<ID3D11DeviceContext1> immediateContext1;
    ComPtr<ID3D11DeviceContext2> immediateContext2;
    ComPtr<IDXGISwapChain> swapChain;
    // Null when the device has none; the kernel's debug events then do nothing.
    ComPtr<ID3DUserDefinedAnnotation> annotation;
    D3D_FEATURE_LEVEL featureLevel{};
    ComPtr<ID3D11Texture2D> backBuffer;
    ComPtr<ID3D11RenderTargetView> backBufferView;
    ComPtr<ID3D11Texture2D> depthStencilBuffer;
    ComPtr<ID3D11DepthStencilView> depthStencilView;
    // True when the device creates resources concurrently and records driver command lists.
    bool driverThreadingSupport = false;
    // S_FALSE during construction, then the result of each step.
    HRESULT status = S_FALSE;

private:
    HRESULT createDevice(IDXGIFactory1* factory);
    HRESULT createSwapChain(IDXGIFactory1* factory, HWND window);
    HRESULT createRenderTargets();
    void fillDeviceInfo(const std::vector<GpuAdapterInfo>* adapters);
};
