#pragma once
// The graphics device on one window: its swap chain, presentation and the
// device information the programs show. A graphics back end derives from it;
// its creation export takes a GraphicsContextDesc.
//
// Threads: created, presented, resized and destroyed on the main thread; the
// pixel size is written there too (by the resize handler).

#include "vandril/core/GpuAdapter.h"
#include "vandril/core/Signal.h"
#include "vandril/render/WindowResizeEvent.h"

#include <cstdint>
#include <memory>
#include <vector>

class TaskManager;
class Window;

// Filled by the back end when the context is created.
struct GraphicsDeviceInfo {
    // The entry of the adapter list whose PCI vendor and device ids match the
    // device actually created; empty when none matches.
    GpuAdapterInfo adapter{};
    // Shown as "DirectX {}.{}" or "OpenGL {}.{}".
    int32_t apiVersionMajor = 0;
    int32_t apiVersionMinor = 0;
    // Shown as "HLSL Shader Model {}.{}" or "GLSL {}.{}".
    int32_t shadingLanguageVersionMajor = 0;
    int32_t shadingLanguageVersionMinor = 0;
};

// Handed by pointer to the back end's context export and read during the call.
struct GraphicsContextDesc {
    std::shared_ptr<Window> window;
    // The application's adapter list; read during creation, not kept.
    const std::vector<GpuAdapterInfo>* adapters = nullptr;
    // Null from the Direct3D 11 loader, the pool from the OpenGL loader.
    TaskManager* taskManager = nullptr;
};

class GraphicsContext {
public:
    // Keeps the window and the task manager (either may be null).
    GraphicsContext(TaskManager* contextTaskManager, const GraphicsContextDesc& desc);
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;
    // Disconnects from the window.
    virtual ~GraphicsContext();

    // Shows the finished frame.
    virtual void present() = 0;
    // True when every creation step of the device, swap chain and back-buffer
    // views succeeded. A false context is released, never repaired.
    virtual bool isValid() const = 0;
    // Resizes the swap chain and its views to the pixel size, which already
    // holds the new size. Failures are logged, nothing is thrown.
    virtual void onResize(const WindowResizeEvent& event) = 0;

    // Connects handleWindowResize to a window's resize signal; the connection
    // lasts as long as the context.
    void followWindowResizes(Lib::ProtoSignal<void(const WindowResizeEvent&)>& resizeSignal);
    // Stores the event's new pixel size, then calls onResize.
    void handleWindowResize(const WindowResizeEvent& event);

    GraphicsDeviceInfo deviceInfo;
    std::vector<Lib::ConnectionRef> connections;
    // The window the context renders into.
    std::shared_ptr<Window> window;
    // The window's drawable size in pixels; RenderKernel::beginFrame resets
    // viewport and scissor from it.
    int32_t pixelWidth = 0;
    int32_t pixelHeight = 0;
    TaskManager* taskManager = nullptr;
};
