#include "vandril/render/ResourceManager.h"

#include "vandril/render/RenderKernel.h"

ResourceManager::ResourceManager(TaskManager* taskManager, RenderKernel* kernel)
    : kernel_(kernel), taskManager_(taskManager) {}

ResourceManager::~ResourceManager() {
    // Loads on workers read the file cache and call the kernel: let the
    // running ones finish and turn the queued ones away before either goes.
    loadGate_->close();
}

std::shared_ptr<ShaderResource> ResourceManager::getShader(ShaderDesc&& desc, uint32_t flags) {
    const std::string_view name = desc.name.characters();
    if ((flags & kIgnoreNameCache) == 0) {
        if (auto it = shaders_.find(name); it != shaders_.end()) {
            return it->second;
        }
    }
    auto loader = std::make_shared<ShaderLoader>(this, kernel_, std::move(desc));
    const bool asynchronous = (flags & kLoadSynchronously) == 0;
    auto resource =
        std::make_shared<ShaderResource>(taskManager_, &fileSystemMonitor_, loader, asynchronous, loadGate_);
    resource->load();
    if ((flags & kShareByName) != 0) {
        shaders_.try_emplace(std::string(loader->desc.name.characters()), resource);
    }
    return resource;
}

const std::shared_ptr<ShaderResource>& ResourceManager::findShader(std::string_view name) const {
    const auto it = shaders_.find(name);
    return it != shaders_.end() ? it->second : emptyShader_;
}

std::shared_ptr<TextureResource> ResourceManager::getTexture(TextureDesc desc) {
    auto loader = std::make_shared<TextureLoader>(this, kernel_, std::move(desc), 0);
    auto resource = std::make_shared<TextureResource>(taskManager_, &fileSystemMonitor_, std::move(loader),
                                                      true, loadGate_);
    resource->load();
    return resource;
}

std::shared_ptr<Texture> ResourceManager::createTexture(TextureDesc desc, hostimg::TextureView view) {
    return std::shared_ptr<Texture>(kernel_->createTexture(std::move(desc), view));
}

std::shared_ptr<TextureResource> ResourceManager::createTextureResource(TextureDesc desc,
                                                                        hostimg::TextureView view) {
    std::shared_ptr<Texture> texture = createTexture(std::move(desc), view);
    if (!texture) {
        return {};
    }
    auto resource = std::make_shared<TextureResource>(nullptr, nullptr, nullptr, true);
    resource->install(std::move(texture));
    return resource;
}

std::filesystem::path shaderApiPath(const std::filesystem::path& file, GraphicsApi api) {
    const char* folder = api == GraphicsApi::Direct3D11 ? "hlsl"
                         : api == GraphicsApi::OpenGL   ? "glsl"
                                                        : nullptr;
    if (folder == nullptr) {
        return {};
    }
    return std::filesystem::path(file).remove_filename() / folder / file.filename();
}
