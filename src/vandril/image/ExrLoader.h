#pragma once
// The reader of OpenEXR files: scan-line, tiled (one level or round-down mip
// levels) and multi-part. Every group of related channels (per part, view and
// layer) becomes its own 2D texture of 16-bit float, 32-bit float or 32-bit
// unsigned channels; the part's header, views, groups and attributes are kept
// for the viewer's OpenEXR panel.

#include "hostimg/TextureView.h"
#include "vandril/image/ExrAttributes.h"
#include "vandril/image/ImageLoader.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfPixelType.h>
#include <array>
#include <cstdint>
#include <istream>
#include <map>
#include <set>
#include <string>
#include <vector>

struct ExrFileFault;

class OpenExrLoader final : public ImageLoader {
public:
    struct LayerChannel {
        std::string name;     // the full channel name; empty when the slot is unused
        Imf::Channel channel; // the default channel (HALF, 1 × 1) when unused
    };

    // Up to four channels that became one texture; slot i is texture channel i.
    struct LayerChannels {
        hostimg::TextureSpan texture; // valid while the texture's storage lives
        std::array<LayerChannel, 4> channels;
        uint32_t channelMask = 0; // bit i: slot i used
        Imf::PixelType pixelType = Imf::HALF;
        size_t textureIndex = 0; // into `textures`
        // A lone Y (luminance): read into slot 0 of a three- or four-channel
        // texture and copied into slots 1 and 2, so the image shows grey.
        bool luminance = false;
    };

    struct View {
        std::string name;
        std::vector<LayerChannels> channelGroups;
    };

    struct Part {
        Imf::Header header;
        std::set<std::string> layerNames;
        std::vector<std::string> viewNames; // one per element of views
        std::vector<View> views;
        std::map<std::string, ExrAttributeValue> attributes; // filled once the pixels were read
        int textureCount = 0;
    };

    std::vector<Part> parts; // one per part read, in part order

    ImageFileType type() const override { return ImageFileType::OpenExr; }
    bool canLoad(std::istream& stream) override;
    // Ignores the flags. Every failure, the library's included, ends as status
    // Failed with a code and message; textures of parts read before it stay.
    void load(std::istream& stream, uint32_t flags) override;

private:
    // Creates the textures of a part's groups and inserts their slices into
    // one frame buffer per level; false after reporting a size failure or a
    // part without a single channel to read.
    bool createTextures(Part& part, const std::vector<hostimg::Extent3D>& levels,
                        std::vector<Imf::FrameBuffer>& frameBuffers);
    // Reads a single-part scan-line file or one scan-line part of a
    // multi-part file into a new entry of `parts`; false after reporting a
    // failure. A part with a damaged chunk (`fault`) gets its record and
    // textures, then reports the fault instead of reading its pixels.
    template <class ScanLineInput> bool loadScanLinePart(ScanLineInput& input, const ExrFileFault* fault);

    uint64_t textureBytes_ = 0; // texel bytes of every texture created so far

    void loadScanLine(Imf::IStream& in);
    void loadTiled(Imf::IStream& in);
    // `fault`: a damaged chunk the walk found in one of the parts, or null.
    void loadMultiPart(Imf::IStream& in, const ExrFileFault* fault);
    // Copies the luminance of every luminance group into its green and blue
    // slots, over what was read (a failed read included).
    void spreadLuminance();
};
