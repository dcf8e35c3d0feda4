#include "fennoth/app/DocumentOpening.h"

#include "fennoth/document/ViewDocument.h"
#include "vandril/app/ErrorDialog.h"
#include "vandril/app/ImguiManager.h"
#include "vandril/core/Logger.h"
#include "vandril/core/PrintableText.h"
#include "vandril/image/ImageLoader.h"
#include "vandril/render/RenderKernel.h"
#include "vandril/render/TextureLoader.h"

#include <fmt/format.h>

#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace {

// The kinds' names as users know them, indexed by ImageFileType 0-7.
constexpr const char* kKindNames[] = {"BMP", "DDS", "OpenEXR", "JPEG", "KTX", "PNG", "TIFF", "Targa"};
static_assert(std::size(kKindNames) == kImageFileTypeCount, "one name per reader kind");

bool isEmptyFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::file_size(path, error) == 0 && !error;
}

// The message for a registry error that came without a reader. A file that
// no reader takes is unsupported only when its extension is unknown: an
// extension we read means its content is empty or not what the name says.
std::string registryErrorMessage(ImageLoader::Error error, const std::filesystem::path& path) {
    switch (error) {
    case ImageLoader::Error::FileNotFound: return fmt::format("File '{}' not found.", path.string());
    case ImageLoader::Error::FailedToOpenFile: return fmt::format("File '{}' could not be opened.", path.string());
    case ImageLoader::Error::FailedToReadFile: return fmt::format("File '{}' could not be read.", path.string());
    default: break;
    }
    const ImageFileType kind = ImageLoader::typeFromExtension(path.extension().string());
    if (kind != ImageFileType::Unknown || !path.has_extension()) {
        if (isEmptyFile(path)) {
            return fmt::format("File '{}' is empty.", path.string());
        }
    }
    if (kind != ImageFileType::Unknown) {
        return fmt::format("File '{}' is damaged or is not a {} file.", path.string(), kKindNames[uint32_t(kind)]);
    }
    if (path.has_extension()) {
        return fmt::format("File format '{}' not supported", path.extension().string());
    }
    return fmt::format("File format not supported or could not identify the format for '{}'", path.string());
}

// What a reader that failed says, naming the file: the reader's own words,
// or its code's text when it said nothing. Words that name the file already
// are kept as they are.
std::string readerFailureMessage(const ImageLoader& reader, const std::filesystem::path& path,
                                 std::string_view opening) {
    const std::string reason =
        reader.message.empty() ? std::string(imageLoaderErrorText(reader.error)) : reader.message;
    if (reason.find(path.string()) != std::string::npos) {
        return reason;
    }
    return fmt::format("File '{}' {}: {}", path.string(), opening, reason);
}

} // namespace

pixtype::Format openFormatSelector(const RenderKernel* kernel, pixtype::Format format,
                                   hostimg::TextureDimension dimension, unsigned int isArray) {
    if (kernel == nullptr) {
        return pixtype::Format::UNDEFINED;
    }
    return closestSupportedTextureFormat(*kernel, format, dimension, isArray != 0);
}

void postErrorDialog(ImguiManager* manager, std::string message) {
    // A path may hold bytes that are not UTF-8; the readers' own words are
    // escaped already, and escaping again changes nothing.
    message = printableText(message);
    // Logged as well as shown, so that a log tells what the user was told.
    if (consoleLogger) {
        consoleLogger->error("{}", message);
    }
    if (manager == nullptr) {
        return;
    }
    auto dialog = std::make_shared<ui::ErrorDialog>();
    dialog->message = std::move(message);
    manager->addUI(std::shared_ptr<UI>(std::move(dialog)));
}

namespace {
// The document of a finished read, or the message that says why there is none.
OpenedDocument documentOf(ImageLoadResult result, const std::filesystem::path& path);
} // namespace

OpenedDocument openDocument(const RenderKernel* kernel, uint32_t flags, const std::filesystem::path& path,
                            ImageLoader::TextureSizedCallback textureSized) {
    auto selector = [kernel](pixtype::Format format, hostimg::TextureDimension dimension, unsigned int isArray) {
        return openFormatSelector(kernel, format, dimension, isArray);
    };
    const auto before = platform::fileIdentity(path, true);
    ImageLoadResult result = ImageLoader::loadFile(path, selector, flags, std::move(textureSized));
    const auto after = platform::fileIdentity(path, true);
    std::optional<platform::FileIdentity> identity;
    if (before && after && *before == *after) {
        identity = *before;
    }
    OpenedDocument opened = documentOf(std::move(result), path);
    if (opened.document) {
        opened.document->fileIdentity = identity;
    }
    return opened;
}

namespace {
OpenedDocument documentOf(ImageLoadResult result, const std::filesystem::path& path) {
    if (!result) {
        return {nullptr, registryErrorMessage(result.error(), path)};
    }
    if (*result == nullptr) {
        return {nullptr,
                fmt::format("File format not supported or could not identify the format for '{}'", path.string())};
    }
    const ImageLoader& reader = **result;
    if (reader.status != ImageLoader::Status::Failed) {
        return {std::make_unique<ViewDocument>(std::move(result)), {}};
    }
    // Not enough or invalid data is a partial read only when the reader made
    // a texture before it stopped. Every refusal names the file and says why.
    if (!reader.hasShownResult()) {
        return {nullptr, readerFailureMessage(reader, path, "cannot be shown")};
    }
    // Show what was decoded. A reader's message that ends its sentence
    // itself gets no second full stop.
    std::string said = readerFailureMessage(reader, path, "is damaged");
    if (!said.empty() && said.back() == '.') {
        said.pop_back();
    }
    std::string message = fmt::format("{}. Attempting to show as much of the image as possible.", said);
    return {std::make_unique<ViewDocument>(std::move(result)), std::move(message)};
}
} // namespace

std::unique_ptr<Document> openDocumentTask(ImguiManager* manager, const RenderKernel* kernel, uint32_t flags,
                                           const std::filesystem::path& path,
                                           ImageLoader::TextureSizedCallback textureSized) {
    OpenedDocument opened = openDocument(kernel, flags, path, std::move(textureSized));
    if (!opened.message.empty()) {
        postErrorDialog(manager, std::move(opened.message));
    }
    return std::move(opened.document);
}
