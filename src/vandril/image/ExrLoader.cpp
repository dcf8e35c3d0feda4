#include "vandril/image/ExrLoader.h"

#include "vandril/core/Text.h"
#include "vandril/image/ExrFileWalk.h"
#include "vandril/image/ExrStreams.h"
#include "vandril/image/ImageLimits.h"

#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfInputPart.h>
#include <OpenEXR/ImfMultiPartInputFile.h>
#include <OpenEXR/ImfMultiView.h>
#include <OpenEXR/ImfPartType.h>
#include <OpenEXR/ImfStandardAttributes.h>
#include <OpenEXR/ImfTestFile.h>
#include <OpenEXR/ImfThreading.h>
#include <OpenEXR/ImfTiledInputFile.h>
#include <algorithm>
#include <cstring>
#include <exception>
#include <fmt/format.h>
#include <iterator>
#include <mutex>
#include <new>

namespace {

using Error = ImageLoader::Error;
using LayerChannels = OpenExrLoader::LayerChannels;

constexpr const char* kMessageDeep = "EXR deep images are not currently supported";
constexpr const char* kMessageRipmap = "EXR tiled images with ripmaps are not currently supported";
constexpr const char* kMessageRoundUp =
    "EXR tiled images with level rounding mode 'round up' are not currently supported";
constexpr const char* kMessageNoSlices = "Currently only R, G, B, and A channels are supported.";

// Tiles are decoded into buffers of one tile per channel and thread, so their
// extent is capped well below the image's.
constexpr int kMaxTileExtent = 4096;

// The library checks every header against these before it allocates line or
// tile buffers and offset tables; the limits are process-wide.
void limitLibrarySizes() {
    static std::once_flag once;
    std::call_once(once, [] {
        Imf::Header::setMaxImageSize(int(kMaxImageExtent), int(kMaxImageExtent));
        Imf::Header::setMaxTileSize(kMaxTileExtent, kMaxTileExtent);
    });
}

// The file's name for the library's messages, in UTF-8: converting the wide
// text through std::filesystem::path would go through the "C" locale, which
// throws on any non-ASCII character.
std::string narrowPath(const std::wstring& path) { return wideToUtf8(path); }

// Channel families by one-letter suffix: slot 0-3 of RGBA, 0-2 of XYZ and UVW.
enum Family { kRgba = 0, kXyz = 1, kUvw = 2, kFamilyCount = 3, kNoFamily = -1 };

std::pair<int, int> familySlot(std::string_view suffix) {
    static constexpr std::string_view kLetters[kFamilyCount] = {"rgba", "xyz", "uvw"};
    if (suffix.size() != 1) {
        return {kNoFamily, 0};
    }
    const char c = suffix[0];
    const char lower = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; // ASCII only, whatever the locale
    for (int family = 0; family < kFamilyCount; ++family) {
        if (const size_t slot = kLetters[family].find(lower); slot != std::string_view::npos) {
            return {family, int(slot)};
        }
    }
    return {kNoFamily, 0};
}

struct NamedChannel {
    std::string name;
    const Imf::Channel* channel;
};

// The channels of layer `layer`: for a named layer every channel under
// "layer." (nested layers included), in name order. For the unnamed layer
// every channel without a '.', wherever it sorts: a name such as "Z" sorts
// after "A.R" and must not be dropped.
std::vector<NamedChannel> channelsOf(const Imf::ChannelList& list, const std::string& layer) {
    std::vector<NamedChannel> channels;
    if (layer.empty()) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (std::string_view(it.name()).find('.') == std::string_view::npos) {
                channels.push_back({it.name(), &it.channel()});
            }
        }
        return channels;
    }
    Imf::ChannelList::ConstIterator first, last;
    list.channelsInLayer(layer, first, last);
    for (auto it = first; it != last; ++it) {
        channels.push_back({it.name(), &it.channel()});
    }
    return channels;
}

int typeIndex(Imf::PixelType type) {
    return std::clamp(int(type), 0, 2); // UINT 0, HALF 1, FLOAT 2
}

void setSlot(LayerChannels& group, int slot, const NamedChannel& c) {
    group.channels[size_t(slot)] = {c.name, *c.channel};
    group.channelMask |= 1u << slot;
    group.pixelType = c.channel->type;
}

// The groups of one layer, in the order RGBA, XYZ, UVW (each by pixel type
// UINT, HALF, FLOAT), then every other channel on its own.
std::vector<LayerChannels> groupLayer(const Imf::ChannelList& list, const std::string& layer) {
    LayerChannels families[kFamilyCount][3];
    std::vector<LayerChannels> singles;
    const size_t prefix = layer.empty() ? 0 : layer.size() + 1;
    for (const NamedChannel& c : channelsOf(list, layer)) {
        const auto [family, slot] = familySlot(std::string_view(c.name).substr(prefix));
        if (family == kNoFamily) {
            setSlot(singles.emplace_back(), 0, c);
        } else {
            setSlot(families[family][typeIndex(c.channel->type)], slot, c);
        }
    }
    // A lone Y is luminance, as the library's own RGBA interface reads it: a
    // grey image, with the layer's lone A of the same pixel type as its alpha.
    for (int type = 0; type < 3; ++type) {
        LayerChannels& y = families[kXyz][type];
        if (y.channelMask != 2u) {
            continue;
        }
        y.channels[0] = std::move(y.channels[1]);
        y.channels[1] = {};
        y.channelMask = 1;
        y.luminance = true;
        LayerChannels& rgba = families[kRgba][type];
        if (rgba.channelMask == 8u) {
            y.channels[3] = std::move(rgba.channels[3]);
            y.channelMask |= 8u;
            rgba = {};
        }
    }
    std::vector<LayerChannels> groups;
    for (int family = 0; family < kFamilyCount; ++family) {
        for (LayerChannels& group : families[family]) {
            if (group.channelMask == 0) {
                continue;
            }
            // A lone Z is a one-channel texture, not a three-channel one.
            if (family == kXyz && group.channelMask == 4u) {
                group.channels[0] = std::move(group.channels[2]);
                group.channels[2] = {};
                group.channelMask = 1;
            }
            groups.push_back(std::move(group));
        }
    }
    std::move(singles.begin(), singles.end(), std::back_inserter(groups));
    return groups;
}

// The view a layer's channels go to: the layer's own name, or the text after
// its last '.', when that names a view; else the first unnamed view; else the first.
OpenExrLoader::View& viewOfLayer(OpenExrLoader::Part& part, const std::string& layer) {
    const size_t dot = layer.rfind('.');
    const std::string viewName = dot == std::string::npos ? layer : layer.substr(dot + 1);
    for (OpenExrLoader::View& view : part.views) {
        if (view.name == viewName) {
            return view;
        }
    }
    for (OpenExrLoader::View& view : part.views) {
        if (view.name.empty()) {
            return view;
        }
    }
    return part.views.front();
}

OpenExrLoader::Part makePart(const Imf::Header& header) {
    OpenExrLoader::Part part;
    part.header = header;
    header.channels().layers(part.layerNames);
    if (Imf::hasMultiView(header)) {
        part.viewNames = Imf::multiView(header);
        for (const std::string& name : part.viewNames) {
            part.views.push_back({name, {}});
        }
        part.views.push_back({});
        part.viewNames.emplace_back();
    } else {
        const std::string name = header.hasView() ? header.view() : std::string();
        part.views.push_back({name, {}});
        part.viewNames.push_back(name);
    }
    const Imf::ChannelList& list = header.channels();
    std::ranges::move(groupLayer(list, {}), std::back_inserter(part.views.front().channelGroups));
    for (const std::string& layer : part.layerNames) {
        std::ranges::move(groupLayer(list, layer),
                          std::back_inserter(viewOfLayer(part, layer).channelGroups));
    }
    for (size_t i = part.views.size(); i-- > 0;) {
        if (part.views[i].channelGroups.empty()) {
            part.views.erase(part.views.begin() + ptrdiff_t(i));
            part.viewNames.erase(part.viewNames.begin() + ptrdiff_t(i));
        }
    }
    for (const OpenExrLoader::View& view : part.views) {
        part.textureCount += int(view.channelGroups.size());
    }
    return part;
}

pixtype::Format groupFormat(const LayerChannels& group) {
    using pixtype::Format;
    static constexpr Format kFormats[3][4] = {
        {Format::R32_UINT, Format::R32G32_UINT, Format::R32G32B32_UINT, Format::R32G32B32A32_UINT},
        {Format::R16_SFLOAT, Format::R16G16_SFLOAT, Format::R16G16B16_SFLOAT, Format::R16G16B16A16_SFLOAT},
        {Format::R32_SFLOAT, Format::R32G32_SFLOAT, Format::R32G32B32_SFLOAT, Format::R32G32B32A32_SFLOAT},
    };
    const int highest = group.channelMask >= 8                     ? 3
                        : group.channelMask >= 4 || group.luminance ? 2
                        : group.channelMask >= 2                    ? 1
                                                                    : 0;
    return kFormats[typeIndex(group.pixelType)][highest];
}

// Floor division, as the library divides a subsampled channel's coordinates.
int64_t divFloor(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// The frame-buffer slices of one group for one level whose surface starts at
// `surface` and is `width` texels wide. The library writes sample (x, y) of a
// channel sampled xs × ys at base + (x/xs)·xStride + (y/ys)·yStride, so the
// origin is taken off in sampled coordinates: the first sample of the data
// window lands on texel (0, 0) and every sample inside the surface, whatever
// the window's offset (negative ones included).
int insertSlices(Imf::FrameBuffer& frameBuffer, const LayerChannels& group, uint8_t* surface, uint32_t width,
                 const Imath::Box2i& window) {
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(groupFormat(group));
    const int64_t texelBytes = info.blockByteSize;
    const int64_t channelBytes = texelBytes / info.componentCount;
    const int64_t rowBytes = texelBytes * width;
    int slices = 0;
    for (size_t slot = 0; slot < group.channels.size(); ++slot) {
        if ((group.channelMask & (1u << slot)) == 0) {
            continue;
        }
        const Imf::Channel& channel = group.channels[slot].channel;
        const int64_t offset = int64_t(slot) * channelBytes -
                               divFloor(window.min.y, channel.ySampling) * rowBytes -
                               divFloor(window.min.x, channel.xSampling) * texelBytes;
        // Integer arithmetic: the base itself may lie outside the surface.
        char* base = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(surface) + uintptr_t(offset));
        frameBuffer.insert(group.channels[slot].name,
                           Imf::Slice(group.pixelType, base, size_t(texelBytes), size_t(rowBytes),
                                      channel.xSampling, channel.ySampling, 0.0));
        ++slices;
    }
    return slices;
}

hostimg::TextureParams groupParams(const LayerChannels& group, const Imath::Box2i& window, uint32_t levels) {
    hostimg::TextureParams p;
    p.format = groupFormat(group);
    p.dimension = hostimg::TextureDimension::Texture2D;
    p.width = uint32_t(int64_t(window.max.x) - window.min.x + 1);
    p.height = uint32_t(int64_t(window.max.y) - window.min.y + 1);
    p.depth = 1;
    p.mips = levels;
    p.alignment = 4;
    return p;
}

hostimg::Extent3D windowExtent(const Imath::Box2i& window) {
    return {uint32_t(int64_t(window.max.x) - window.min.x + 1),
            uint32_t(int64_t(window.max.y) - window.min.y + 1), 1};
}

} // namespace

bool OpenExrLoader::canLoad(std::istream& stream) {
    try {
        const std::string name = narrowPath(path);
        StdIStream in(&stream, name.c_str());
        return Imf::isOpenExrFile(in);
    } catch (const std::exception&) {
        return false;
    }
}

void OpenExrLoader::load(std::istream& stream, uint32_t /*flags: channels are never added*/) {
    limitLibrarySizes();
    // The library allocates what a header, an offset table or a chunk
    // declares; declarations beyond the file's end are refused first.
    std::optional<ExrFileFault> fault = walkExrFile(stream);
    if (fault && fault->part == 0) {
        fail(fault->failure.error, std::move(fault->failure.message));
        return;
    }
    const std::string name = narrowPath(path);
    StdIStream in(&stream, name.c_str());
    try {
        if (Imf::isMultiPartOpenExrFile(in)) {
            loadMultiPart(in, fault ? &*fault : nullptr);
        } else if (Imf::isTiledOpenExrFile(in)) {
            loadTiled(in);
        } else if (Imf::isDeepOpenExrFile(in)) {
            fail(Error::UnsupportedFeature, kMessageDeep);
        } else {
            loadScanLine(in);
        }
    } catch (const std::bad_alloc&) {
        fail(Error::UnknownError, "Not enough memory to load the image.");
    } catch (const std::exception& e) {
        // A truncated file shows as the adapter's short read, whichever
        // library check reported it.
        fail(in.shortRead() ? Error::NotEnoughData : Error::UnknownError, e.what());
    }
    spreadLuminance();
}

void OpenExrLoader::spreadLuminance() {
    for (Part& part : parts) {
        for (View& view : part.views) {
            for (LayerChannels& group : view.channelGroups) {
                if (!group.luminance || group.texture.empty()) {
                    continue;
                }
                const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(group.texture.format());
                const size_t texelBytes = info.blockByteSize;
                const size_t channelBytes = texelBytes / info.componentCount;
                for (uint32_t mip = 0; mip < group.texture.mips(); ++mip) {
                    const std::span<uint8_t> surface = group.texture.surfaceData<uint8_t>(0, 0, mip);
                    const hostimg::Extent3D extent = group.texture.mipExtent(mip);
                    const size_t texels = std::min(size_t(extent.width) * extent.height, surface.size() / texelBytes);
                    for (size_t i = 0; i < texels; ++i) {
                        uint8_t* texel = surface.data() + i * texelBytes;
                        std::memcpy(texel + channelBytes, texel, channelBytes);
                        std::memcpy(texel + 2 * channelBytes, texel, channelBytes);
                    }
                }
            }
        }
    }
}

bool OpenExrLoader::createTextures(Part& part, const std::vector<hostimg::Extent3D>& levels,
                                   std::vector<Imf::FrameBuffer>& frameBuffers) {
    const Imath::Box2i window = part.header.dataWindow();
    // Every texture of the part is checked before the first is allocated.
    uint64_t partBytes = 0;
    for (const View& view : part.views) {
        for (const LayerChannels& group : view.channelGroups) {
            const hostimg::TextureParams params = groupParams(group, window, uint32_t(levels.size()));
            uint64_t bytes = 0;
            if (!withinLimits(params, bytes)) {
                return false;
            }
            partBytes += bytes;
        }
    }
    if (textureBytes_ + partBytes > kMaxImageBytes) {
        fail(Error::DimensionsExceedLimits,
             overLimitMessage(fmt::format("Image data of {} bytes", textureBytes_ + partBytes),
                              fmt::format("size of {} bytes", kMaxImageBytes)));
        return false;
    }
    textureBytes_ += partBytes;

    int slices = 0;
    for (View& view : part.views) {
        for (LayerChannels& group : view.channelGroups) {
            group.textureIndex = textures.size();
            hostimg::UniqueTexture& texture =
                addTexture(hostimg::UniqueTexture(groupParams(group, window, uint32_t(levels.size()))))
                    .texture;
            if (texture.empty()) {
                continue;
            }
            group.texture = hostimg::TextureSpan(texture);
            // Only levels the storage holds, with the extent the file gives them, get slices.
            const uint32_t mips = std::min<uint32_t>(group.texture.mips(), uint32_t(levels.size()));
            for (uint32_t level = 0; level < mips; ++level) {
                const hostimg::Extent3D& extent = group.texture.mipExtent(level);
                const std::span<uint8_t> surface = group.texture.surfaceData<uint8_t>(0, 0, level);
                if (extent != levels[level] || surface.empty()) {
                    continue;
                }
                slices += insertSlices(frameBuffers[level], group, surface.data(), extent.width, window);
            }
        }
    }
    if (slices == 0) {
        fail(Error::UnsupportedFeature, kMessageNoSlices);
        return false;
    }
    return true;
}

// Imf::InputFile and Imf::InputPart read scan lines through the same calls.
template <class ScanLineInput>
bool OpenExrLoader::loadScanLinePart(ScanLineInput& input, const ExrFileFault* fault) {
    Part& part = parts.emplace_back(makePart(input.header()));
    const Imath::Box2i window = part.header.dataWindow();
    // A part whose chunks the walk found damaged or missing gets its record
    // but no textures: they would be sized by the header, not by the file.
    if (fault) {
        fail(fault->failure.error, fault->failure.message);
        return false;
    }
    std::vector<Imf::FrameBuffer> frameBuffers(1);
    if (!createTextures(part, {windowExtent(window)}, frameBuffers)) {
        return false;
    }
    input.setFrameBuffer(frameBuffers[0]);
    input.readPixels(window.min.y, window.max.y);
    part.attributes = readHeaderAttributes(part.header);
    return true;
}

void OpenExrLoader::loadScanLine(Imf::IStream& in) {
    Imf::InputFile file(in, Imf::globalThreadCount());
    loadScanLinePart(file, nullptr);
}

void OpenExrLoader::loadTiled(Imf::IStream& in) {
    Imf::TiledInputFile file(in, Imf::globalThreadCount());
    if (file.levelMode() == Imf::RIPMAP_LEVELS) {
        fail(Error::UnsupportedFeature, kMessageRipmap);
        return;
    }
    if (file.levelRoundingMode() == Imf::ROUND_UP) {
        fail(Error::UnsupportedFeature, kMessageRoundUp);
        return;
    }
    Part& part = parts.emplace_back(makePart(file.header()));
    const int levelCount = file.numLevels();
    std::vector<hostimg::Extent3D> levels;
    for (int level = 0; level < levelCount; ++level) {
        levels.push_back({uint32_t(file.levelWidth(level)), uint32_t(file.levelHeight(level)), 1});
    }
    std::vector<Imf::FrameBuffer> frameBuffers(levels.size());
    if (!createTextures(part, levels, frameBuffers)) {
        return;
    }
    for (int level = 0; level < levelCount; ++level) {
        if (frameBuffers[size_t(level)].begin() == frameBuffers[size_t(level)].end()) {
            continue; // a level without a surface in the storage
        }
        file.setFrameBuffer(frameBuffers[size_t(level)]);
        file.readTiles(0, file.numXTiles(level) - 1, 0, file.numYTiles(level) - 1, level);
    }
    part.attributes = readHeaderAttributes(part.header);
}

// Parts are read in order; a part that fails, or whose chunks the walk found
// damaged, stops the load, and the parts read before it keep their textures
// and records.
void OpenExrLoader::loadMultiPart(Imf::IStream& in, const ExrFileFault* fault) {
    Imf::MultiPartInputFile file(in, Imf::globalThreadCount(), true);
    parts.reserve(size_t(file.parts()));
    for (int index = 0; index < file.parts(); ++index) {
        const Imf::Header& header = file.header(index);
        if (header.hasType() && Imf::isDeepData(header.type())) {
            fail(Error::UnsupportedFeature, kMessageDeep);
            return;
        }
        Imf::InputPart input(file, index);
        if (!loadScanLinePart(input, fault && fault->part == size_t(index) ? fault : nullptr)) {
            return;
        }
    }
}
