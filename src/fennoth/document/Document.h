#pragma once
// What the viewer shows: one opened image file (ViewDocument) or one texture
// composed through the New File dialog (CompositeDocument). Holds the reader
// that decoded the file, the file path, the textures and the index of the
// selected one, and the document window.
//
// Threads: an opened file's document is built on the open task's worker; the
// window title goes to the main thread through callback queue 1. Everything
// else runs on the main thread.

#include "fennoth/document/DocumentTexture.h"
#include "fennoth/ui/DocumentUI.h"
#include "vandril/image/ImageLoader.h"
#include "platform/filesync/FileSync.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Document {
public:
    // A blank document; the window title becomes "fennoth".
    Document();
    // The document of a load result holding a reader: takes the reader and its
    // textures, sets the title "fennoth - {path}", creates and registers the
    // document window. A result without a reader gives a blank document.
    explicit Document(ImageLoadResult&& result);
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    // Releases the window, the textures (each waiting for its value-range
    // task), the path and the reader, in that order.
    virtual ~Document();

    // A file dropped on the document's image area; the base ignores it.
    virtual void onFileDropped(const std::filesystem::path& dropped);

    // Appends a texture named after the document's path; only the first
    // texture's renderer takes part in the update and render passes.
    void addTexture(ImageLoader::LoadedTexture&& loaded, pixtype::Format format);
    // True while a texture's value-range task runs.
    bool hasPendingWork() const;
    // The selected texture's zoom position, clamped to 0 .. 1.
    void setZoomPosition(float position);

    // Sets the window title on the main thread: posted to callback queue 1,
    // so any thread may call it.
    static void postWindowTitle(std::string title);

    std::unique_ptr<ImageLoader> loadedImage;
    std::filesystem::path path;
    // The file as it was read (links followed); none when it changed while
    // it was read or could not be looked at. An export that hands the file
    // itself to the converter checks first that it is still this file.
    std::optional<platform::FileIdentity> fileIdentity;
    std::vector<std::unique_ptr<DocumentTexture>> textures;
    size_t selectedTexture = 0;
    int32_t frameCount = 0;
    std::unique_ptr<DocumentUI> ui;

protected:
    // Creates the document window over the reader (which may be null) and
    // registers it with the ImGui manager by pointer.
    void createWindow(ImageLoader* reader);
};
