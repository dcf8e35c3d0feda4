#pragma once
// Makes a GPU texture from an image file: reads it through the image loader
// registry, converted to the kernel's closest supported format, and uploads
// its first texture with the render kernel. Owned by its
// Resource<Texture, TextureLoader>.
//
// Threads: load() runs on one worker at a time (the resource sees to that);
// state() and error() may be read from any thread.

#include "vandril/image/ImageLoader.h"
#include "vandril/core/PathText.h"
#include "vandril/render/GpuResources.h"
#include "vandril/render/LoaderState.h"
#include "vandril/render/Resource.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class RenderKernel;
class ResourceManager;

// The GPU texture type of a decoded texture's dimension, arrayed or not.
TextureType textureTypeOf(hostimg::TextureDimension dimension, bool isArray);

// The format the kernel would make of a decoded texture: `format` when the
// device takes it, else the closest one it takes (a loader's format choice).
pixtype::Format closestSupportedTextureFormat(const RenderKernel& kernel, pixtype::Format format,
                                              hostimg::TextureDimension dimension, bool isArray);

class TextureLoader : public std::enable_shared_from_this<TextureLoader> {
public:
    static constexpr size_t kWatchCount = 1;

    // Why the last failed load failed: the registry's or the reader's code and
    // text. Written only when a load fails, so read it in state Failed.
    struct Error {
        ImageLoader::Error code = ImageLoader::Error::None;
        std::string message;
    };

    // Adds the four-channel flag to `flags` when the kernel drives Direct3D 11,
    // which has no three-channel texture formats.
    TextureLoader(ResourceManager* manager, RenderKernel* renderKernel, TextureDesc textureDesc,
                  uint32_t flags);
    // A copy for a reload: same manager, kernel, description and flags as they are.
    struct CopyTag {};
    TextureLoader(CopyTag, const TextureLoader& other);

    // Runs one load; never throws: every failure ends in state Failed.
    void load() noexcept;
    std::shared_ptr<TextureLoader> fresh() const;
    std::shared_ptr<Texture> takeObject() { return std::move(texture); }
    std::filesystem::path watchedPath(size_t) const { return pathFromWide(desc.file); }

    LoaderState state() const { return state_.load(std::memory_order_acquire); }
    // Empty until a load failed.
    std::optional<Error> error() const;

    ResourceManager* resourceManager = nullptr;
    RenderKernel* kernel = nullptr;
    TextureDesc desc;
    uint32_t loadFlags = 0;
    // The texture made by the last load, until the resource takes it.
    std::shared_ptr<Texture> texture;
    // Set while a task for this loader is queued or running, until its completion.
    std::atomic<bool> scheduled{false};

private:
    void fail(ImageLoader::Error code, std::string message);

    mutable std::mutex errorMutex_;
    std::optional<Error> error_; // guarded by errorMutex_
    std::atomic<LoaderState> state_{LoaderState::Created};
};

using TextureResource = Resource<Texture, TextureLoader>;
