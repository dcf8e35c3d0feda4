#pragma once
// Writes a CPU texture as a DDS file in its own texel format: the legacy
// header, the DX10 header where the legacy pixel-format block cannot name the
// format or shape exactly, then every surface without padding. What it writes
// reads back through DdsLoader with the same format, shape and bytes.

#include "fennoth/dds/ImageWriter.h"

#include <expected>
#include <filesystem>
#include <string>

class DDSWriter final : public ImageWriter {
public:
    // Whether `view` has a texture whose format has an exact DXGI equivalent.
    // Decided before anything is written.
    static bool canWrite(const hostimg::TextureView& view);

    // False, having written nothing, when canWrite is false; false also when
    // the stream is failed after the last byte; else true.
    bool write(const hostimg::TextureView& view, std::ostream& out) override;
};

// Writes `view` to `path` through a temporary file beside it that is renamed
// over the target once complete. Checks the texture first: a texture that
// cannot be written leaves `path` untouched, and so does a failed write.
// Any thread; each call writes its own file.
bool writeDdsFile(const hostimg::TextureView& view, const std::filesystem::path& path);

// writeDdsFile with the reason of a failure, as words that follow "could not
// be written: ": the texture's pixel format, named, has no DDS equivalent, or
// the system's message for the failed write ("Read-only file system").
std::expected<void, std::string> writeDdsFileReporting(const hostimg::TextureView& view,
                                                       const std::filesystem::path& path);
