#pragma once
// Small OpenEXR files for the reader tests, written in memory by the library
// itself, and the value every sample of them holds, so that a loaded texture
// can be compared value for value with what was written.

#include "vandril/image/ExrLoader.h"
#include "vandril/image/ExrStreams.h"

#include <Imath/half.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfMultiPartOutputFile.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfOutputPart.h>
#include <OpenEXR/ImfPartType.h>
#include <OpenEXR/ImfTiledOutputFile.h>
#include <OpenEXR/ImfTiledOutputPart.h>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace exr_test {

struct TestChannel {
    std::string name;
    Imf::PixelType type = Imf::HALF;
    int xSampling = 1;
    int ySampling = 1;
};

struct TestImage {
    Imath::Box2i window{{0, 0}, {3, 1}};
    std::vector<TestChannel> channels;
    Imf::Compression compression = Imf::NO_COMPRESSION;
};

// Exact in half precision; differs per channel, sample and level.
inline float sampleValue(size_t channel, int sx, int sy, int level = 0) {
    return float(channel + 1) + 0.25f * float((((sx + 7 * sy + 3 * level) % 8) + 8) % 8);
}

inline int floorDiv(int a, int b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

inline size_t elementBytes(Imf::PixelType type) {
    return type == Imf::HALF ? 2 : 4;
}

inline void storeValue(char* at, Imf::PixelType type, float value) {
    if (type == Imf::HALF) {
        const half h(value);
        std::memcpy(at, &h, 2);
    } else if (type == Imf::FLOAT) {
        std::memcpy(at, &value, 4);
    } else {
        const uint32_t u = uint32_t(value * 4.0f);
        std::memcpy(at, &u, 4);
    }
}

inline float loadValue(const uint8_t* at, Imf::PixelType type) {
    if (type == Imf::HALF) {
        half h;
        std::memcpy(&h, at, 2);
        return float(h);
    }
    if (type == Imf::FLOAT) {
        float f;
        std::memcpy(&f, at, 4);
        return f;
    }
    uint32_t u;
    std::memcpy(&u, at, 4);
    return float(u) / 4.0f;
}

inline Imf::Header makeHeader(const TestImage& image) {
    Imf::Header header(image.window, image.window);
    header.compression() = image.compression;
    for (const TestChannel& c : image.channels) {
        header.channels().insert(c.name, Imf::Channel(c.type, c.xSampling, c.ySampling));
    }
    return header;
}

// The samples of every channel of one level of the window, and the frame
// buffer that points at them the way the library addresses samples.
class SampleBuffers {
public:
    SampleBuffers(const TestImage& image, const Imath::Box2i& window, int level) {
        for (size_t i = 0; i < image.channels.size(); ++i) {
            const TestChannel& c = image.channels[i];
            const int x0 = floorDiv(window.min.x, c.xSampling), y0 = floorDiv(window.min.y, c.ySampling);
            const int x1 = floorDiv(window.max.x, c.xSampling), y1 = floorDiv(window.max.y, c.ySampling);
            const size_t es = elementBytes(c.type), w = size_t(x1 - x0 + 1), h = size_t(y1 - y0 + 1);
            std::vector<char>& data = buffers_.emplace_back(w * h * es);
            for (int sy = y0; sy <= y1; ++sy) {
                for (int sx = x0; sx <= x1; ++sx) {
                    storeValue(data.data() + (size_t(sy - y0) * w + size_t(sx - x0)) * es, c.type,
                               sampleValue(i, sx, sy, level));
                }
            }
            const intptr_t offset = -intptr_t(y0) * intptr_t(w * es) - intptr_t(x0) * intptr_t(es);
            char* base =
                reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(data.data()) + uintptr_t(offset));
            frameBuffer.insert(c.name, Imf::Slice(c.type, base, es, w * es, c.xSampling, c.ySampling));
        }
    }
    Imf::FrameBuffer frameBuffer;

private:
    std::vector<std::vector<char>> buffers_;
};

inline std::string writeScanLine(const TestImage& image, const Imf::Header* headerIn = nullptr) {
    const Imf::Header header = headerIn ? *headerIn : makeHeader(image);
    StdStringStream out;
    {
        Imf::OutputFile file(out, header);
        SampleBuffers samples(image, image.window, 0);
        file.setFrameBuffer(samples.frameBuffer);
        file.writePixels(image.window.max.y - image.window.min.y + 1);
    }
    return out.str();
}

inline std::string writeTiled(const TestImage& image, Imf::TileDescription tiles) {
    Imf::Header header = makeHeader(image);
    header.setTileDescription(tiles);
    StdStringStream out;
    {
        Imf::TiledOutputFile file(out, header);
        const bool ripmap = tiles.mode == Imf::RIPMAP_LEVELS;
        for (int ly = 0; ly < file.numYLevels(); ++ly) {
            for (int lx = 0; lx < file.numXLevels(); ++lx) {
                if (!ripmap && lx != ly) {
                    continue;
                }
                SampleBuffers samples(image, file.dataWindowForLevel(lx, ly), lx);
                file.setFrameBuffer(samples.frameBuffer);
                file.writeTiles(0, file.numXTiles(lx) - 1, 0, file.numYTiles(ly) - 1, lx, ly);
            }
        }
    }
    return out.str();
}

// One part per image, each with its name; tiled parts are written at one level.
inline std::string writeMultiPart(const std::vector<TestImage>& images) {
    std::vector<Imf::Header> headers;
    for (size_t i = 0; i < images.size(); ++i) {
        Imf::Header header = makeHeader(images[i]);
        header.displayWindow() = images.front().window; // shared by every part
        header.setName("part" + std::to_string(i));
        header.setType(Imf::SCANLINEIMAGE);
        headers.push_back(header);
    }
    StdStringStream out;
    {
        Imf::MultiPartOutputFile file(out, headers.data(), int(headers.size()));
        for (size_t i = 0; i < images.size(); ++i) {
            Imf::OutputPart part(file, int(i));
            SampleBuffers samples(images[i], images[i].window, 0);
            part.setFrameBuffer(samples.frameBuffer);
            part.writePixels(images[i].window.max.y - images[i].window.min.y + 1);
        }
    }
    return out.str();
}

// A multi-part file of `headers`, built by the caller, whose first part holds
// `image`'s samples; the later parts are declared but get no pixels.
inline std::string writeFirstPart(const std::vector<Imf::Header>& headers, const TestImage& image) {
    StdStringStream out;
    {
        Imf::MultiPartOutputFile file(out, headers.data(), int(headers.size()));
        SampleBuffers samples(image, image.window, 0);
        Imf::OutputPart part(file, 0);
        part.setFrameBuffer(samples.frameBuffer);
        part.writePixels(image.window.max.y - image.window.min.y + 1);
    }
    return out.str();
}

// canLoad then load on a copy of the bytes, as the registry runs a reader.
inline std::unique_ptr<OpenExrLoader> readExr(const std::string& bytes) {
    std::istringstream stream(bytes);
    auto reader = std::make_unique<OpenExrLoader>();
    if (!reader->canLoad(stream)) {
        return nullptr;
    }
    reader->load(stream, 0);
    if (reader->status != ImageLoader::Status::Failed) {
        reader->status = ImageLoader::Status::Loaded;
    }
    return reader;
}

// The group and slot that hold a channel, searched over every view of a part.
struct SlotRef {
    const OpenExrLoader::LayerChannels* group = nullptr;
    size_t slot = 0;
};

inline SlotRef findChannel(const OpenExrLoader::Part& part, const std::string& name) {
    for (const OpenExrLoader::View& view : part.views) {
        for (const OpenExrLoader::LayerChannels& group : view.channelGroups) {
            for (size_t slot = 0; slot < 4; ++slot) {
                if ((group.channelMask & (1u << slot)) != 0 && group.channels[slot].name == name) {
                    return {&group, slot};
                }
            }
        }
    }
    return {};
}

// Counts the samples of `image` (at `level` of a window) that differ from the
// loaded part's textures; -1 when a channel has no group or its level is missing.
inline int countMismatches(const OpenExrLoader::Part& part, const TestImage& image,
                           const Imath::Box2i& window, int level = 0) {
    int mismatches = 0;
    for (size_t i = 0; i < image.channels.size(); ++i) {
        const TestChannel& c = image.channels[i];
        const SlotRef ref = findChannel(part, c.name);
        if (ref.group == nullptr || ref.group->texture.empty() ||
            uint32_t(level) >= ref.group->texture.mips()) {
            return -1;
        }
        const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(ref.group->texture.format());
        const size_t texel = info.blockByteSize, channel = texel / info.componentCount;
        const uint32_t width = ref.group->texture.mipExtent(uint32_t(level)).width;
        const auto surface = ref.group->texture.surfaceData<uint8_t>(0, 0, uint32_t(level));
        const int x0 = floorDiv(window.min.x, c.xSampling), y0 = floorDiv(window.min.y, c.ySampling);
        const int x1 = floorDiv(window.max.x, c.xSampling), y1 = floorDiv(window.max.y, c.ySampling);
        for (int sy = y0; sy <= y1; ++sy) {
            for (int sx = x0; sx <= x1; ++sx) {
                const size_t at = (size_t(sy - y0) * width + size_t(sx - x0)) * texel + ref.slot * channel;
                if (at + channel > surface.size() ||
                    loadValue(surface.data() + at, c.type) != sampleValue(i, sx, sy, level)) {
                    ++mismatches;
                }
            }
        }
    }
    return mismatches;
}

} // namespace exr_test
