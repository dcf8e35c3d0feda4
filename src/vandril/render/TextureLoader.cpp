#include "vandril/render/TextureLoader.h"
#include "vandril/core/PathText.h"

#include "hostimg/TextureView.h"
#include "vandril/render/RenderKernel.h"

#include <exception>

TextureLoader::TextureLoader(ResourceManager* manager, RenderKernel* renderKernel, TextureDesc textureDesc,
                             uint32_t flags)
    : resourceManager(manager), kernel(renderKernel), desc(std::move(textureDesc)), loadFlags(flags) {
    if (kernel != nullptr && kernel->graphicsApi() == GraphicsApi::Direct3D11) {
        loadFlags |= kLoadFlagFourChannels;
    }
}

TextureLoader::TextureLoader(CopyTag, const TextureLoader& other)
    : resourceManager(other.resourceManager), kernel(other.kernel), desc(other.desc),
      loadFlags(other.loadFlags) {}

std::shared_ptr<TextureLoader> TextureLoader::fresh() const {
    return std::make_shared<TextureLoader>(CopyTag{}, *this);
}

std::optional<TextureLoader::Error> TextureLoader::error() const {
    std::lock_guard lock(errorMutex_);
    return error_;
}

void TextureLoader::fail(ImageLoader::Error code, std::string message) {
    {
        std::lock_guard lock(errorMutex_);
        error_ = Error{code, std::move(message)};
    }
    state_.store(LoaderState::Failed, std::memory_order_release);
}

void TextureLoader::load() noexcept {
    texture.reset();
    state_.store(LoaderState::Loading, std::memory_order_release);
    try {
        if (desc.file.empty()) {
            fail(ImageLoader::Error::FileNotFound,
                 std::string(imageLoaderErrorText(ImageLoader::Error::FileNotFound)));
            return;
        }
        ImageLoadResult result = ImageLoader::loadFile(pathFromWide(desc.file), {}, loadFlags);
        if (!result) {
            fail(result.error(), std::string(imageLoaderErrorText(result.error())));
            return;
        }
        const ImageLoader& reader = **result;
        // A reader that failed part way holds at most part of the image:
        // showing it as a loaded texture would hide the error.
        if (reader.status == ImageLoader::Status::Failed) {
            fail(reader.error,
                 reader.message.empty() ? std::string(imageLoaderErrorText(reader.error)) : reader.message);
            return;
        }
        state_.store(LoaderState::Creating, std::memory_order_release);
        const hostimg::TextureView view = reader.textures.empty()
                                              ? hostimg::TextureView()
                                              : hostimg::TextureView(reader.textures.front().texture);
        std::unique_ptr<Texture> created = kernel->createTexture(desc, view);
        if (!created) {
            fail(ImageLoader::Error::UnknownError, "the kernel made no texture");
            return;
        }
        texture = std::move(created);
        state_.store(LoaderState::Ready, std::memory_order_release);
    } catch (const std::filesystem::filesystem_error& error) {
        texture.reset();
        fail(ImageLoader::Error::FailedToOpenFile, error.what());
    } catch (const std::exception& error) {
        texture.reset();
        fail(ImageLoader::Error::UnknownError, error.what());
    } catch (...) {
        texture.reset();
        fail(ImageLoader::Error::UnknownError, "unknown error");
    }
}
