#pragma once
// Opening an image file as a document, on a task worker: the loaders read and
// convert the file, the render kernel choosing each texture's format, and the
// document is built there; every failure becomes one error dialog.

#include "vandril/image/ImageLoader.h"

#include "hostimg/TextureParams.h"
#include "pixtype/FormatInfo.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class Document;
class ImguiManager;
class RenderKernel;

// The format a texture is stored in: the kernel's closest supported format
// for its GPU texture type (from the dimension and the array flag). A null
// kernel keeps the format as read (0).
pixtype::Format openFormatSelector(const RenderKernel* kernel, pixtype::Format format,
                                   hostimg::TextureDimension dimension, unsigned int isArray);

// What an open gives: the document (null when none) and the message the
// user is to see (empty when none).
struct OpenedDocument {
    std::unique_ptr<Document> document;
    std::string message;
};

// Reads `path` and builds its ViewDocument, or says why not. A partial read
// (not enough or invalid data) gives the document and a message. The reader
// tells `textureSized` of each texture before decoding it. Any thread.
OpenedDocument openDocument(const RenderKernel* kernel, uint32_t flags, const std::filesystem::path& path,
                            ImageLoader::TextureSizedCallback textureSized = {});

// The open task's body: openDocument, with its message posted as an error
// dialog after the document was built (so that it is drawn over the
// document's window). `flags` are the loaders' flags (four channels under
// Direct3D 11). Any thread; the manager and kernel may be null.
std::unique_ptr<Document> openDocumentTask(ImguiManager* manager, const RenderKernel* kernel, uint32_t flags,
                                           const std::filesystem::path& path,
                                           ImageLoader::TextureSizedCallback textureSized = {});

// Registers an error dialog with `message` (shared, kept until closed); with
// no manager it is only logged. Any thread.
void postErrorDialog(ImguiManager* manager, std::string message);
