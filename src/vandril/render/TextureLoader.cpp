/*
 * Turns one image file into a GPU texture and records how the attempt ended. load() moves the
 * atomic state from Loading to Creating to Ready: it reads the file with a format selector that
 * asks the kernel for a format it supports, then hands the first decoded texture to
 * createTextureDecodingBlocks. Every failure goes through fail(), which stores the code and
 * message under the mutex before it publishes Failed. fresh() makes a loader with the same
 * configuration and none of this run's state, for a reload.
 */
#include "vandril/render/TextureLoader.h"
#include "vandril/core/PathText.h"

#include "hostimg/TextureView.h"
#include "vandril/core/Logger.h"
#include "vandril/core/PrintableText.h"
#include "vandril/core/Text.h"
#include "vandril/render/BlockDecoding.h"
#include "vandril/render/RenderKernel.h"

#include <exception>

namespace {

// Asks the kernel for each decoded texture's closest supported format, so
// that a file in a format the device cannot sample (24-bit DDS, three-channel
// images) is converted on load instead of failing in the upload.
ImageLoader::FormatSelector closestSupportedFormat(const RenderKernel* kernel) {
    // The lambda captures the kernel pointer by value and dereferences it on each call, so the
    // kernel must still exist while the loader reads. The registry's unsigned array flag becomes a
    // bool here.
    return [kernel](pixtype::Format format, hostimg::TextureDimension dimension, unsigned int isArray) {
        return closestSupportedTextureFormat(*kernel, format, dimension, isArray != 0);
    };
}

// Why the kernel made no texture of `view`, for the user.
std::string creationFailure(const RenderKernel& kernel, const hostimg::TextureView& view) {
    // This is checked before the format test because an empty view has no format to test.
    if (view.empty()) {
        return "The image holds no texture.";
    }
    // This uses the same texture type that load() asked for, so the message concerns the format
    // the creation actually needed.
    if (!kernel.isFormatSupported(textureTypeOf(view.dimension(), view.arraySize() > 1), view.format())) {
        return "The graphics device does not support the image's pixel format.";
    }
    return "The graphics device could not create the texture.";
}

} // namespace

TextureLoader::TextureLoader(ResourceManager* manager, RenderKernel* renderKernel, TextureDesc textureDesc,
                             uint32_t flags)
    : resourceManager(manager), kernel(renderKernel), desc(std::move(textureDesc)), loadFlags(flags) {
    // The flag is added once, at construction. The CopyTag constructor copies loadFlags, so a
    // reload keeps the flag without asking the kernel again. A null kernel skips the check.
    if (kernel != nullptr && kernel->graphicsApi() == GraphicsApi::Direct3D11) {
        loadFlags |= kLoadFlagFourChannels;
    }
}

// Only the four configuration fields are copied. The texture, error, state and scheduled flag
// start from their defaults, so a reload begins in Created with no error.
TextureLoader::TextureLoader(CopyTag, const TextureLoader& other)
    : resourceManager(other.resourceManager), kernel(other.kernel), desc(other.desc),
      loadFlags(other.loadFlags) {}

std::shared_ptr<TextureLoader> TextureLoader::fresh() const {
    return std::make_shared<TextureLoader>(CopyTag{}, *this);
}

std::optional<TextureLoader::Error> TextureLoader::error() const {
    // The caller gets a copy taken under the lock, so the copy is whole even while a worker is
    // writing the error.
    std::lock_guard lock(errorMutex_);
    return error_;
}

void TextureLoader::fail(ImageLoader::Error code, std::string message) {
    {
        std::lock_guard lock(errorMutex_);
        error_ = Error{code, std::move(message)};
    }
    // The error is stored before this release store, so a thread that loads Failed with acquire
    // finds the error already set.
    state_.store(LoaderState::Failed, std::memory_order_release);
}

void TextureLoader::load() noexcept {
    // Any earlier texture is dropped first, so a load that fails leaves none behind.
    texture.reset();
    state_.store(LoaderState::Loading, std::memory_order_release);
    try {
        // An empty file name is reported as FileNotFound without calling the loader.
        if (desc.file.empty()) {
            fail(ImageLoader::Error::FileNotFound,
                 std::string(imageLoaderErrorText(ImageLoader::Error::FileNotFound)));
            return;
        }
        ImageLoadResult result =
            ImageLoader::loadFile(pathFromWide(desc.file), closestSupportedFormat(kernel), loadFlags);
        // A failed result means no reader was made at all; only the registry's code is known.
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
        // Only the first decoded texture is used. With no textures, an empty view is passed on,
        // and creationFailure explains the outcome if nothing is created.
        const hostimg::TextureView view = reader.textures.empty()
                                              ? hostimg::TextureView()
                                              : hostimg::TextureView(reader.textures.front().texture);
        // The type is arrayed when the view has more than one layer. For example, a cube with
        // arraySize 6 gives TextureCubeArray.
        std::unique_ptr<Texture> created = createTextureDecodingBlocks(
            *kernel, textureTypeOf(view.dimension(), view.arraySize() > 1), desc, view, wideToUtf8(desc.file));
        if (!created) {
            fail(ImageLoader::Error::UnknownError, creationFailure(*kernel, view));
            return;
        }
        // The texture is set before the Ready store, so a thread that sees Ready also finds it.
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

TextureType textureTypeOf(hostimg::TextureDimension dimension, bool isArray) {
    switch (dimension) {
    case hostimg::TextureDimension::Texture1D: return isArray ? TextureType::Texture1DArray : TextureType::Texture1D;
    case hostimg::TextureDimension::Texture2D: return isArray ? TextureType::Texture2DArray : TextureType::Texture2D;
    // A 3D texture ignores isArray because there is no arrayed 3D type.
    case hostimg::TextureDimension::Texture3D: return TextureType::Texture3D;
    case hostimg::TextureDimension::TextureCube:
        return isArray ? TextureType::TextureCubeArray : TextureType::TextureCube;
    }
    // A value outside the listed dimensions reaches this line and gives None.
    return TextureType::None;
}

pixtype::Format closestSupportedTextureFormat(const RenderKernel& kernel, pixtype::Format format,
                                              hostimg::TextureDimension dimension, bool isArray) {
    return kernel.closestSupportedFormat(textureTypeOf(dimension, isArray), format);
}
