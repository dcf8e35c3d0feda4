#include "vandril/image/JpegLoader.h"

#include "vandril/image/internal/StreamBytes.h"

#include <turbojpeg.h>

#include <istream>
#include <vector>

namespace {

// A JPEG file of a texture we accept is far below this: 16384² pixels of
// 3 bytes even uncompressed, plus markers. Larger files are not read into memory.
constexpr uint64_t kMaxJpegFileBytes = uint64_t(1) << 30;

struct Decompressor {
    tjhandle handle = tjInitDecompress();
    Decompressor() = default;
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    ~Decompressor() {
        if (handle) {
            tjDestroy(handle);
        }
    }
    // The handle's own message; the global one when the handle is missing.
    std::string error() const { return tjGetErrorStr2(handle); }
};

} // namespace

bool JpegLoader::canLoad(std::istream& stream) {
    uint8_t soi[2];
    return image_internal::readBytes(stream, soi) && soi[0] == 0xFF && soi[1] == 0xD8;
}

void JpegLoader::load(std::istream& stream, uint32_t flags) {
    stream.clear();
    stream.seekg(0);
    const uint64_t size = image_internal::remainingBytes(stream);
    if (size == 0 || size > kMaxJpegFileBytes) {
        fail(Error::FailedToOpenFile, "Could not read the file.");
        return;
    }
    std::vector<uint8_t> file(size);
    if (!image_internal::readBytes(stream, file)) {
        fail(Error::FailedToOpenFile, "Could not read the file.");
        return;
    }
    Decompressor decompressor;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (!decompressor.handle || tjDecompressHeader3(decompressor.handle, file.data(), (unsigned long)file.size(),
                                                    &width, &height, &subsampling, &colorspace) != 0) {
        fail(Error::CouldNotReadHeader, decompressor.error());
        return;
    }
    // TurboJPEG 2.1 accepts a stream that ends before any frame header (its
    // source inserts an end-of-image) and reports a size of 0.
    if (width <= 0 || height <= 0) {
        fail(Error::CouldNotReadHeader, "The JPEG stream holds no frame header.");
        return;
    }
    // TurboJPEG decodes four-component (CMYK and YCCK) images only into CMYK
    // pixels, and refuses RGB output with its bare "Unsupported color
    // conversion request": say what the file is instead.
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) {
        fail(Error::UnsupportedFeature, "CMYK JPEG images are not supported.");
        return;
    }
    const bool fourChannels = (flags & kLoadFlagFourChannels) != 0;
    hostimg::TextureParams params;
    params.format = fourChannels ? pixtype::Format::R8G8B8A8_UNORM : pixtype::Format::R8G8B8_UNORM;
    params.width = uint32_t(width);
    params.height = uint32_t(height);
    params.alignment = 4;
    if (!withinLimits(params)) {
        return;
    }
    hostimg::UniqueTexture& texture = addTexture(hostimg::UniqueTexture(params)).texture;
    const std::span<uint8_t> surface = texture.surfaceData<uint8_t>(0, 0, 0);
    const int pitch = width * (fourChannels ? 4 : 3);
    if (uint64_t(pitch) * uint64_t(height) > surface.size()) {
        fail(Error::UnknownError, "Could not create the texture.");
        return;
    }
    // TurboJPEG 2.1 also returns -1 after a warning (a truncated or corrupt
    // stream), once it has decoded what it could: a failure here too, but of
    // the data, so that what was decoded is shown.
    if (tjDecompress2(decompressor.handle, file.data(), (unsigned long)file.size(), surface.data(), width, pitch,
                      height, fourChannels ? TJPF_RGBA : TJPF_RGB, 0) != 0) {
        const bool warning = tjGetErrorCode(decompressor.handle) == TJERR_WARNING;
        fail(warning ? Error::InvalidData : Error::UnknownError, decompressor.error());
    }
}
