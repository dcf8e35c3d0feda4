#include "hostimg/Converter.h"

#include "hostimg/internal/BlockWalk.h"

#include <array>
#include <vector>

namespace hostimg {

namespace {

constexpr std::array<std::string_view, kConvertStatusCount> kStatusMessages{
    "converted",
    "the source surface holds fewer bytes than its blocks need",
    "the destination surface is too short for its texels",
    "the source format has no sampler (depth or stencil)",
    "the source format is not supported by the samplers",
    "the destination format has no texel writer",
    "the source's format is not the converter's source format",
    "the destination's format is not the converter's destination format",
    "the source and destination extents or layouts differ",
};
static_assert(kStatusMessages.size() == kConvertStatusCount);

// The decompressors produce exactly these two formats of a compressed source.
bool isDecompressedFormatOf(const pixtype::FormatInfo& source, pixtype::Format destination) {
    return source.isCompressed && destination != pixtype::Format::UNDEFINED &&
           (destination == source.decompressedFormat || destination == source.decompressedRgbaFormat);
}

int fromSampleStatus(pixtype::SampleStatus status) {
    switch (status) {
    case pixtype::SampleStatus::DataTooSmall:
        return kSourceTooSmall;
    case pixtype::SampleStatus::OutputTooSmall:
        return kOutputTooSmall;
    case pixtype::SampleStatus::DepthStencilNotSupported:
        return kSourceDepthStencil;
    case pixtype::SampleStatus::FormatNotSupported:
        return kSourceUnsupported;
    case pixtype::SampleStatus::Ok:
    case pixtype::SampleStatus::BlockOutOfRange:
        break;
    }
    return kConverted;
}

int fromWriteStatus(pixtype::WriteStatus status) {
    switch (status) {
    case pixtype::WriteStatus::FormatNotSupported:
        return kNoWriter;
    case pixtype::WriteStatus::OutputTooSmall:
        return kOutputTooSmall;
    case pixtype::WriteStatus::Ok:
        break;
    }
    return kConverted;
}

// Blocks of one texel (every uncompressed source) sampled before their texels
// are written: a run of them along a row is written with one writer call.
constexpr uint32_t kRunBlocks = 64;

// The block loop of one surface: samples each block into a scratch span and
// writes the part of it that lies inside the destination, block rows left to
// right. Edge blocks of a source whose extent is not a multiple of the
// footprint overhang the destination: only the texels inside it are written.
// Only the first depth plane of a block is written (every format's blocks
// are one texel deep). A failure returns at once; the blocks sampled before
// it are written first, so every texel before the failing block is converted.
struct SurfaceWalk {
    const pixtype::internal::BaseBlockSampler& sampler;
    const pixtype::internal::BaseWriter& writer;
    const pixtype::BlockSurface& grid;
    const Extent3D& extent;
    pixtype::Extent3D footprint; // no zero dimension
    uint64_t texelBytes;
    uint8_t* out;

    int run() const {
        const bool singleTexels = footprint.x == 1 && footprint.y == 1;
        const uint32_t runBlocks = singleTexels ? kRunBlocks : 1;
        const uint32_t texelCount = sampler.blockTexelCount();
        std::vector<pixtype::WideSample> samples(size_t(texelCount) * runBlocks);
        for (uint32_t z = 0; z < grid.depth; ++z) {
            for (uint32_t y = 0; y < grid.height; ++y) {
                for (uint32_t x = 0; x < grid.width; x += runBlocks) {
                    const uint32_t blocks = grid.width - x < runBlocks ? grid.width - x : runBlocks;
                    uint32_t sampled = 0;
                    int sampleStatus = kConverted;
                    while (sampled < blocks) {
                        const std::span<pixtype::WideSample> scratch(samples.data() + size_t(sampled) * texelCount,
                                                                     texelCount);
                        sampleStatus = fromSampleStatus(sampler.sampleTo(grid, {x + sampled, y, z}, scratch));
                        if (sampleStatus != kConverted) {
                            break;
                        }
                        ++sampled;
                    }
                    const int written = singleTexels ? writeTexelRun(samples.data(), sampled, x, y, z)
                                                     : writeBlock(samples.data(), sampled, x, y, z);
                    if (written != kConverted) {
                        return written;
                    }
                    if (sampleStatus != kConverted) {
                        return sampleStatus;
                    }
                }
            }
        }
        return kConverted;
    }

    uint8_t* texelAt(uint32_t column, uint32_t row, uint32_t blockZ) const {
        const uint64_t rowBytes = uint64_t(extent.width) * texelBytes;
        const uint64_t sliceBytes = rowBytes * extent.height;
        return out + uint64_t(blockZ) * footprint.z * sliceBytes + row * rowBytes + column * texelBytes;
    }

    // `count` one-texel blocks from (x, y, z): consecutive texels of one row.
    int writeTexelRun(const pixtype::WideSample* samples, uint32_t count, uint32_t x, uint32_t y,
                      uint32_t z) const {
        const std::span<const pixtype::WideSample> run(samples, count);
        return fromWriteStatus(writer.writeRunTo(run, std::span(texelAt(x, y, z), count * texelBytes)));
    }

    // The block at (x, y, z) if `count` is 1, nothing if it is 0.
    int writeBlock(const pixtype::WideSample* samples, uint32_t count, uint32_t x, uint32_t y, uint32_t z) const {
        if (count == 0) {
            return kConverted;
        }
        const uint32_t row0 = y * footprint.y;
        const uint32_t rows = extent.height - row0 < footprint.y ? extent.height - row0 : footprint.y;
        const uint32_t column0 = x * footprint.x;
        const uint32_t columns = extent.width - column0 < footprint.x ? extent.width - column0 : footprint.x;
        for (uint32_t r = 0; r < rows; ++r) {
            const std::span<const pixtype::WideSample> row(samples + size_t(r) * footprint.x, columns);
            const std::span<uint8_t> target(texelAt(column0, row0 + r, z), columns * texelBytes);
            if (const int status = fromWriteStatus(writer.writeRunTo(row, target)); status != kConverted) {
                return status;
            }
        }
        return kConverted;
    }
};

} // namespace

std::string_view convertStatusMessage(int status) {
    if (status < 0 || status >= kConvertStatusCount) {
        return "unknown conversion status";
    }
    return kStatusMessages[size_t(status)];
}

Converter::Converter(pixtype::Format source, pixtype::Format destination)
    : sampler_(pixtype::createBlockSampler(source)), source_(source),
      writer_(pixtype::createWriter(destination)), destination_(destination) {}

Converter::~Converter() = default;
Converter::Converter(Converter&&) noexcept = default;
Converter& Converter::operator=(Converter&&) noexcept = default;

int Converter::convertSurface(SurfaceView source, SurfaceSpan destination) const {
    if (source.format() != source_) {
        return kWrongSourceFormat;
    }
    if (destination.format() != destination_) {
        return kWrongDestinationFormat;
    }
    const pixtype::FormatInfo& sourceInfo = pixtype::pixelFormatInfo(source_);
    const pixtype::FormatInfo& destinationInfo = pixtype::pixelFormatInfo(destination_);
    if (isDecompressedFormatOf(sourceInfo, destination_) && source.decompressTo(destination)) {
        return kConverted;
    }
    if (!destinationInfo.hasWriter) {
        return kNoWriter;
    }
    const Extent3D& extent = source.extent();
    if (extent != destination.extent()) {
        return kLayoutMismatch;
    }

    // Samplers of formats without one may answer a zero extent; they fail on
    // their first block anyway, and a zero must not reach the divisions.
    const pixtype::Extent3D& footprint = sampler_->blockExtent();
    const uint32_t bx = footprint.x != 0 ? footprint.x : 1;
    const uint32_t by = footprint.y != 0 ? footprint.y : 1;
    const uint32_t bz = footprint.z != 0 ? footprint.z : 1;
    const uint64_t texelBytes = destinationInfo.blockByteSize;
    const std::span<uint8_t> out = destination.data<uint8_t>();
    // An out-of-range layer or face has the mip's extent and no bytes: refuse
    // it before the first write, not at it.
    if (!internal::holds(out.size(), extent.width, extent.height, extent.depth, texelBytes)) {
        return kOutputTooSmall;
    }
    const std::span<const uint8_t> in = source.data<uint8_t>();
    const pixtype::BlockSurface grid{in.data(), in.size(), blocksAlong(extent.width, bx),
                                     blocksAlong(extent.height, by),
                                     blocksAlong(extent.depth, bz)};
    const SurfaceWalk walk{*sampler_, *writer_, grid, extent, {bx, by, bz}, texelBytes, out.data()};
    return walk.run();
}

int Converter::convert(TextureView source, TextureSpan destination) const {
    if (source.format() != source_) {
        return kWrongSourceFormat;
    }
    if (destination.format() != destination_) {
        return kWrongDestinationFormat;
    }
    if (!pixtype::pixelFormatInfo(destination_).hasWriter) {
        return kNoWriter;
    }
    if (!source.sameLayout(destination)) {
        return kLayoutMismatch;
    }
    for (uint32_t layer = 0; layer < destination.arraySize(); ++layer) {
        for (uint32_t face = 0; face < destination.faces(); ++face) {
            for (uint32_t mip = 0; mip < destination.mips(); ++mip) {
                const int status =
                    convertSurface(source.surface(layer, face, mip), destination.surface(layer, face, mip));
                if (status != kConverted) {
                    return status;
                }
            }
        }
    }
    return kConverted;
}

} // namespace hostimg
