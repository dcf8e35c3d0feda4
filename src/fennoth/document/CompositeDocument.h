#pragma once
// A blank texture composed through the New File dialog, filled with opaque
// black, whose surfaces take the images dropped onto its image area. It gets
// a document window like an opened file, without a reader behind it.

#include "fennoth/document/Document.h"
#include "fennoth/document/NewFileParams.h"

#include <filesystem>
#include <memory>
#include <vector>

class CompositeDocument : public Document {
public:
    // Builds the texture (format by chooseCompositeFormat, mips capped by the
    // full chain) and fills every surface with (0, 0, 0, 1). Parameters the
    // CPU texture library refuses give a texture without storage. Throws
    // std::bad_alloc when the texture's memory cannot be had.
    explicit CompositeDocument(const NewFileParams& params);

    // The document, or null after telling the user through an error dialog
    // when the texture's memory cannot be had.
    static std::unique_ptr<CompositeDocument> create(const NewFileParams& params);

    // Loads the file and copies its first texture's mip 0 into the hovered
    // surface, else into the first mip of layer 0, face 0 of the same extent.
    // An image of another format is converted to the texture's format first,
    // or refused when there is no conversion. After a copy the GPU texture is
    // refreshed and the value ranges computed again; a failed copy changes
    // nothing and records no path.
    void onFileDropped(const std::filesystem::path& dropped) override;

    // Per surface, at (layer × faces + face) × mips + mip: the path of the
    // image last dropped there, empty when none.
    std::vector<std::filesystem::path> sourcePaths;
};
