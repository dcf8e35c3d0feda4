#pragma once
// The engine's entry point for shader programs and textures that come from
// files. Owns the file cache through which shader stages are read and the
// file-system monitor with which resources watch their files; hands out
// hot-reloadable resources whose GPU objects are made in the background,
// shares shader resources by name when asked, and makes plain GPU textures
// from CPU textures at once. All GPU objects come from the RenderKernel.
//
// One manager per graphics initialisation; it must be destroyed before the
// kernel. Destruction waits for the loads running on workers and cancels the
// queued ones, so no load touches the manager or the kernel afterwards.
//
// Threads: requests may come from the main thread and from workers; requests
// that fill the shader cache (flag kShareByName) must not overlap requests
// from other threads (this system makes them on the main thread at start-up).

#include "hostimg/TextureView.h"
#include "vandril/core/FileCache.h"
#include "vandril/core/FileSystemMonitor.h"
#include "vandril/render/GraphicsApi.h"
#include "vandril/render/LoadGate.h"
#include "vandril/render/ShaderLoader.h"
#include "vandril/render/TextureLoader.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class RenderKernel;
class TaskManager;

class ResourceManager {
public:
    // Bits of getShader's flags; every other bit is ignored.
    static constexpr uint32_t kShareByName = 1;
    static constexpr uint32_t kLoadSynchronously = 4;
    // Skips the cache lookup, so a program whose name matches a cached one
    // (a scene object called "Default") is still made from its own files.
    static constexpr uint32_t kIgnoreNameCache = 8;

    // Neither pointer is owned; both must outlive the manager.
    ResourceManager(TaskManager* taskManager, RenderKernel* kernel);
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;
    ~ResourceManager();

    FileCache& fileCache() { return fileCache_; }
    fsm::FileSystemMonitor& fileSystemMonitor() { return fileSystemMonitor_; }

    // The cached program of the description's name, whatever its files and
    // state (unless kIgnoreNameCache); otherwise a new resource whose load has started (on this thread,
    // signal included, with kLoadSynchronously), cached under its name with
    // kShareByName. Never fails: failures show in the loader's state.
    std::shared_ptr<ShaderResource> getShader(ShaderDesc&& desc, uint32_t flags);
    // The cached program of that name, else a reference to an always-empty pointer.
    const std::shared_ptr<ShaderResource>& findShader(std::string_view name) const;
    // Always a new resource whose load has started; textures are not shared.
    std::shared_ptr<TextureResource> getTexture(TextureDesc desc);
    // A GPU texture made on this thread from the view (which is only read);
    // empty when the kernel makes none.
    std::shared_ptr<Texture> createTexture(TextureDesc desc, hostimg::TextureView view);
    // That texture in a resource without a loader that never reloads; empty
    // when the kernel makes none.
    std::shared_ptr<TextureResource> createTextureResource(TextureDesc desc, hostimg::TextureView view);

private:
    RenderKernel* kernel_;
    TaskManager* taskManager_;
    FileCache fileCache_;
    fsm::FileSystemMonitor fileSystemMonitor_;
    std::shared_ptr<ShaderResource> emptyShader_;
    std::map<std::string, std::shared_ptr<ShaderResource>, std::less<>> shaders_;
    // Shared with every queued load, which may outlive the manager.
    std::shared_ptr<LoadGate> loadGate_ = std::make_shared<LoadGate>();
};

// The same file inside the folder of the API's shading language: "hlsl" for
// Direct3D 11, "glsl" for OpenGL; an empty path for any other value.
std::filesystem::path shaderApiPath(const std::filesystem::path& file, GraphicsApi api);
