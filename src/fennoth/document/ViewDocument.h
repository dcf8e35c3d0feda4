#pragma once
// The document of an opened image file. A file dropped on its image area is
// opened in its place.

#include "fennoth/document/Document.h"

#include <filesystem>

class ViewDocument : public Document {
public:
    explicit ViewDocument(ImageLoadResult&& result) : Document(std::move(result)) {}

    // An existing dropped path becomes the path to open next (openRequest).
    void onFileDropped(const std::filesystem::path& dropped) override;

    // Where a drop asks for the next open: the application's pending path,
    // set by the application when it adopts the document; null ignores drops.
    std::filesystem::path* openRequest = nullptr;
};
