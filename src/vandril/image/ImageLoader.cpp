#include "vandril/image/ImageLoader.h"

#include "vandril/core/PrintableText.h"
#include "vandril/core/RegularFile.h"
#include "vandril/core/Text.h"
#include "vandril/image/ImageLimits.h"

#include "hostimg/Converter.h"

#include <algorithm>
#include <array>
#include <exception>
#include <fmt/format.h>
#include <fstream>
#include <locale>
#include <new>
#include <system_error>

namespace {

using Error = ImageLoader::Error;

constexpr std::string_view kErrorTexts[] = {
    "no error",
    "file not found",
    "failed to open file",
    "failed to read file",
    "signature not recognized",
    "could not read header",
    "not enough data",
    "invalid data",
    "dimensions exceed limits",
    "unknown format",
    "unsupported feature",
    "unknown error",
};
static_assert(std::size(kErrorTexts) == size_t(Error::UnknownError) + 1, "one text per error code");

constexpr size_t kMaxExtensionLength = 64;

// Lower-cases with the global locale's ctype facet, as file names are typed.
std::string lowerCase(std::string_view text) {
    std::string lowered(text);
    const auto& ctype = std::use_facet<std::ctype<char>>(std::locale());
    ctype.tolower(lowered.data(), lowered.data() + lowered.size());
    return lowered;
}

// Runs one reader's signature check from the start of the file. The stream is
// cleared first: a check that read past the end of a short file must not fail
// the checks after it.
bool acceptsSignature(ImageLoader& reader, std::istream& stream) {
    stream.clear();
    stream.seekg(0);
    return reader.canLoad(stream);
}

std::unique_ptr<ImageLoader> pickReader(const std::filesystem::path& path, std::istream& stream) {
    const std::string extension = path.extension().string();
    if (!extension.empty()) {
        if (auto reader = createImageLoader(ImageLoader::typeFromExtension(lowerCase(extension)))) {
            if (acceptsSignature(*reader, stream)) {
                return reader;
            }
        }
    }
    for (uint32_t kind = 0; kind < kImageFileTypeCount; ++kind) {
        if (auto reader = createImageLoader(ImageFileType(kind))) {
            if (acceptsSignature(*reader, stream)) {
                return reader;
            }
        }
    }
    return nullptr;
}

// The loads reach allocation and library code; whatever escapes them becomes
// the reader's failure instead of leaving a task worker.
void loadGuarded(ImageLoader& reader, std::istream& stream, uint32_t flags) {
    try {
        reader.load(stream, flags);
    } catch (const std::bad_alloc&) {
        reader.status = ImageLoader::Status::Failed;
        reader.error = Error::UnknownError;
        reader.message = "Not enough memory to load the image.";
    } catch (const std::exception& e) {
        reader.status = ImageLoader::Status::Failed;
        reader.error = Error::UnknownError;
        reader.message = e.what();
    }
}

// Reports a failure unless the reader already reported its own, which stays
// the first thing the caller sees.
void failConversion(ImageLoader& reader, std::string text) {
    if (reader.status != ImageLoader::Status::Failed) {
        reader.status = ImageLoader::Status::Failed;
        reader.error = Error::UnknownError;
        reader.message = std::move(text);
    }
}

// Re-encodes one texture into `chosen`; on failure the entry keeps the texture as read.
void convertEntry(ImageLoader& reader, ImageLoader::LoadedTexture& entry, pixtype::Format chosen) {
    const pixtype::Format original = entry.texture.storage()->params.format;
    hostimg::TextureParams params = entry.texture.storage()->params;
    params.format = chosen;
    uint64_t dataSize = 0;
    if (auto failure = checkImageSize(params, dataSize)) {
        failConversion(reader, std::move(failure->message));
        return;
    }
    hostimg::UniqueTexture converted(params);
    if (converted.empty()) {
        failConversion(reader, fmt::format("Could not create a texture of format {} for the conversion.",
                                           uint32_t(chosen)));
        return;
    }
    const int status = hostimg::Converter(original, chosen).convert(entry.texture, converted);
    if (status != hostimg::kConverted) {
        failConversion(reader, fmt::format("Could not convert the texture from format {} to format {}: {}",
                                           uint32_t(original), uint32_t(chosen),
                                           hostimg::convertStatusMessage(status)));
        return;
    }
    entry.texture = std::move(converted);
    // A reader that converted the texture already named the file's format.
    if (entry.sourceFormat == pixtype::Format::UNDEFINED) {
        entry.sourceFormat = original;
    }
}

// Asks the selector for every decoded texture (partial results included, so
// the viewer can show them) and converts those whose chosen format differs;
// an answer of 0 keeps the texture as read. Runs after the reader has filled
// its textures, since readers fill a texture after appending it.
void applyFormatSelector(ImageLoader& reader, const ImageLoader::FormatSelector& selector) {
    if (!selector) {
        return;
    }
    try {
        for (ImageLoader::LoadedTexture& entry : reader.textures) {
            if (entry.texture.empty()) {
                continue;
            }
            const hostimg::TextureParams& params = entry.texture.storage()->params;
            const pixtype::Format chosen = selector(params.format, params.dimension, params.arraySize > 1 ? 1 : 0);
            if (chosen != pixtype::Format::UNDEFINED && chosen != params.format) {
                convertEntry(reader, entry, chosen);
            }
        }
    } catch (const std::bad_alloc&) {
        failConversion(reader, "Not enough memory to convert the image.");
    } catch (const std::exception& e) {
        failConversion(reader, e.what());
    }
}

} // namespace

std::string_view imageLoaderErrorText(ImageLoader::Error error) {
    const auto index = size_t(error);
    return index < std::size(kErrorTexts) ? kErrorTexts[index] : kErrorTexts[size_t(Error::UnknownError)];
}

std::span<const std::span<const std::string>> ImageLoader::supportedExtensions() {
    static const std::string bmp[] = {"bmp"};
    static const std::string dds[] = {"dds"};
    static const std::string exr[] = {"exr"};
    static const std::string jpeg[] = {"jpg", "jpeg"};
    static const std::string ktx[] = {"ktx"};
    static const std::string png[] = {"png"};
    static const std::string tiff[] = {"tiff", "tif"};
    static const std::string targa[] = {"tga", "targa"};
    static const std::array<std::span<const std::string>, kImageFileTypeCount> groups = {
        bmp, dds, exr, jpeg, ktx, png, tiff, targa};
    return groups;
}

ImageFileType ImageLoader::typeFromExtension(std::string_view extension) {
    if (!extension.empty() && extension.front() == '.') {
        extension.remove_prefix(1);
    }
    if (extension.empty() || extension.size() > kMaxExtensionLength) {
        return ImageFileType::Unknown;
    }
    const std::string lowered = lowerCase(extension);
    const auto groups = supportedExtensions();
    for (uint32_t kind = 0; kind < groups.size(); ++kind) {
        for (const std::string& candidate : groups[kind]) {
            if (candidate == lowered) {
                return ImageFileType(kind);
            }
        }
    }
    return ImageFileType::Unknown;
}

ImageLoadResult ImageLoader::loadFile(const std::filesystem::path& path, FormatSelector selector, uint32_t flags,
                                      TextureSizedCallback textureSized) {
    // Only regular files (links followed) are read: on Linux a directory opens
    // as a stream and fails only at the first read, and opening a FIFO blocks
    // until a writer comes, so these and devices are refused, by the type of
    // the file actually opened. An unreadable path is reported as unopenable.
    auto file = openRegularFile(path);
    if (!file) {
        return std::unexpected(file.error() == RegularFileError::NotFound ? Error::FileNotFound
                                                                          : Error::FailedToOpenFile);
    }
    try {
        std::istream& stream = *file->stream;
        std::unique_ptr<ImageLoader> reader = pickReader(path, stream);
        if (!reader) {
            return std::unexpected(Error::UnknownFormat);
        }
        reader->path = utf8ToWide(path.string());
        reader->textureSized = std::move(textureSized);
        loadGuarded(*reader, stream, flags);
        if (reader->status != Status::Failed) {
            reader->status = Status::Loaded;
        }
        applyFormatSelector(*reader, selector);
        // Readers and their libraries put names and bytes from the file into
        // their messages (an attribute name, a four-character code): escaped
        // here once for every reader, before anything shows or logs them.
        reader->message = printableText(reader->message);
        return reader;
    } catch (const std::exception&) {
        // Opening, probing or creating a reader failed (out of memory, a
        // reader's signature check that threw): no reader to report through.
        return std::unexpected(Error::UnknownError);
    }
}

bool ImageLoader::hasShownResult() const {
    if (status != Status::Failed) {
        return true;
    }
    // A reader that stopped at its header or size checks made no texture, and
    // an empty document would show nothing.
    const bool partial = error == Error::NotEnoughData || error == Error::InvalidData;
    return partial && std::ranges::any_of(textures, [](const LoadedTexture& t) { return !t.texture.empty(); });
}

ImageLoader::LoadedTexture& ImageLoader::addTexture(hostimg::UniqueTexture&& texture) {
    textures.push_back(LoadedTexture{std::move(texture), pixtype::Format::UNDEFINED});
    if (textureSized && !textures.back().texture.empty()) {
        textureSized(textures.back().texture.storage()->params);
    }
    return textures.back();
}

void ImageLoader::fail(Error code, std::string text) {
    status = Status::Failed;
    error = code;
    message = std::move(text);
}

bool ImageLoader::withinLimits(const hostimg::TextureParams& params) {
    if (auto failure = checkImageParams(params)) {
        fail(failure->error, std::move(failure->message));
        return false;
    }
    return true;
}

bool ImageLoader::withinLimits(const hostimg::TextureParams& params, uint64_t& dataSize) {
    if (auto failure = checkImageParams(params); failure || (failure = checkImageSize(params, dataSize))) {
        fail(failure->error, std::move(failure->message));
        return false;
    }
    return true;
}
