#include "fennoth/tools/FlipbookSplit.h"

#include "fennoth/dds/DDSWriter.h"

#include "vandril/core/PathFormat.h"
#include "vandril/core/Text.h"

#include "hostimg/CopySurfaceRegion.h"
#include "hostimg/UniqueTexture.h"

#include "pixtype/BlockSampler.h"
#include "pixtype/TexelWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <fmt/format.h>
#include <type_traits>

namespace {

namespace fs = std::filesystem;

uint32_t digitsOf(uint64_t count, uint64_t base) {
    uint32_t digits = 1;
    for (uint64_t rest = count / base; rest != 0; rest /= base) {
        ++digits;
    }
    return digits;
}

std::string letters(uint64_t index, uint32_t digits) {
    std::string text;
    do {
        text.insert(text.begin(), char('a' + index % 26));
        index /= 26;
    } while (index != 0);
    if (text.size() < digits) {
        text.insert(text.begin(), digits - text.size(), 'a');
    }
    return text;
}

// The mean of four samples of one alternative; integers round to nearest.
pixtype::WideSample average(const std::array<pixtype::WideSample, 4>& samples) {
    return std::visit(
        [&samples](const auto& first) -> pixtype::WideSample {
            using V = std::decay_t<decltype(first)>;
            using T = typename V::value_type;
            V out{};
            for (size_t c = 0; c < 4; ++c) {
                long double sum = 0;
                for (const pixtype::WideSample& sample : samples) {
                    sum += std::get<V>(sample)[c];
                }
                if constexpr (std::is_floating_point_v<T>) {
                    out[c] = T(sum / 4);
                } else {
                    out[c] = T(std::floor(sum / 4 + 0.5L));
                }
            }
            return out;
        },
        samples[0]);
}

// Fills every mip below 0 from the one above it with a 2 × 2 box filter; at
// an odd edge the last row or column is taken twice. False when the format
// has no texel sampler or writer.
bool fillMipsByBoxFilter(hostimg::UniqueTexture& texture) {
    const hostimg::TextureView view(texture);
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(view.format());
    const auto sampler = pixtype::createBlockSampler(view.format());
    const auto writer = pixtype::createWriter(view.format());
    std::array<pixtype::WideSample, 4> samples;
    for (uint32_t mip = 1; mip < view.mips(); ++mip) {
        const hostimg::Extent3D above = view.mipExtent(mip - 1), here = view.mipExtent(mip);
        const auto source = texture.surfaceData<uint8_t>(0, 0, mip - 1);
        const pixtype::BlockSurface surface{source.data(), source.size(), above.width, above.height, 1};
        const auto target = texture.surfaceData<uint8_t>(0, 0, mip);
        for (uint32_t y = 0; y < here.height; ++y) {
            for (uint32_t x = 0; x < here.width; ++x) {
                for (uint32_t k = 0; k < 4; ++k) {
                    const pixtype::BlockCoord at{std::min(2 * x + (k & 1), above.width - 1),
                                                 std::min(2 * y + (k >> 1), above.height - 1), 0};
                    if (sampler->sampleTo(surface, at, std::span(&samples[k], 1)) != pixtype::SampleStatus::Ok) {
                        return false;
                    }
                }
                const size_t offset = (size_t(y) * here.width + x) * info.blockByteSize;
                if (writer->writeTo(average(samples), target.subspan(offset, info.blockByteSize)) !=
                    pixtype::WriteStatus::Ok) {
                    return false;
                }
            }
        }
    }
    return true;
}

} // namespace

FlipbookGrid initialFlipbookGrid(uint32_t w, uint32_t h) {
    if (w == 0 || h == 0) {
        return {};
    }
    if (h < w && w % h == 0) {
        return {w / h, 1};
    }
    if (w < h && h % w == 0) {
        return {1, h / w};
    }
    return w == h ? FlipbookGrid{2, 2} : FlipbookGrid{};
}

std::string sanitizeFlipbookPrefix(std::string_view prefix) {
    std::string text;
    for (const char c : prefix) {
        text += c == '.' ? '_' : char(sanitizeFileNameChar(uint8_t(c)));
    }
    return text;
}

fs::path makeCellPath(const fs::path& source, std::string_view prefix, FlipbookNaming naming, uint64_t index,
                      uint64_t count) {
    const std::string stem = source.stem().string();
    const std::string safePrefix = sanitizeFlipbookPrefix(prefix);
    std::string name;
    switch (naming) {
    case FlipbookNaming::ZeroPadded:
        // fmt 9 takes no nested width after '=' alignment; '>' with fill '0' pads the same way.
        name = fmt::format("{0}{1}{3:0>{2}}.dds", stem, safePrefix, std::max(2u, digitsOf(count, 10)), index);
        break;
    case FlipbookNaming::Plain:
        name = fmt::format("{}{}{}.dds", stem, safePrefix, index);
        break;
    case FlipbookNaming::Letters:
        name = fmt::format("{}{}{}.dds", stem, safePrefix, letters(index, digitsOf(count, 26)));
        break;
    }
    return source.parent_path() / name;
}

std::expected<FlipbookSplitResult, std::string> splitFlipbook(const hostimg::TextureView& view, const fs::path& source,
                                                              std::string_view prefix, FlipbookNaming naming,
                                                              FlipbookGrid grid, bool generateMips) {
    const hostimg::Extent3D& base = view.mipExtent(0);
    if (view.empty() || grid.columns == 0 || grid.rows == 0 || grid.columns > base.width || grid.rows > base.height) {
        return std::unexpected(std::string("The grid does not fit the texture."));
    }
    const uint64_t count = uint64_t(grid.columns) * grid.rows;
    for (uint64_t i = 0; i < count; ++i) {
        const fs::path path = makeCellPath(source, prefix, naming, i, count);
        std::error_code error;
        if (fs::exists(path, error) || error) {
            return std::unexpected(fmt::format("The file {} exists already; nothing was written.", path));
        }
    }
    const uint32_t cellWidth = base.width / grid.columns, cellHeight = base.height / grid.rows;
    const bool compressed = pixtype::pixelFormatInfo(view.format()).compression != pixtype::Compression::None;
    const uint32_t mips = generateMips && !compressed ? uint32_t(std::bit_width(std::min(cellWidth, cellHeight))) : 1;
    FlipbookSplitResult result;
    for (uint32_t row = 0; row < grid.rows; ++row) {
        for (uint32_t column = 0; column < grid.columns; ++column) {
            const uint64_t index = uint64_t(row) * grid.columns + column;
            const fs::path path = makeCellPath(source, prefix, naming, index, count);
            hostimg::TextureParams p;
            p.format = view.format();
            p.width = cellWidth;
            p.height = cellHeight;
            p.alignment = 4;
            // Down to one texel on the smaller side; the sides are at least 1.
            p.mips = mips;
            hostimg::UniqueTexture cell(p);
            // Offsets and extent are in texels; a block-compressed cell must
            // start and end on block edges, which the copy checks.
            const bool copied =
                !cell.empty() &&
                hostimg::copySurfaceRegion(p.format, view.surface(0, 0, 0), {column * cellWidth, row * cellHeight, 0},
                                           hostimg::TextureSpan(cell).surface(0, 0, 0), {0, 0, 0},
                                           {cellWidth, cellHeight, 1});
            if (!copied) {
                result.failures.push_back(fmt::format("{}: the cell could not be cut out", path.filename()));
                result.firstReason = result.firstReason.empty() ? "the cell could not be cut out" : result.firstReason;
            } else if (p.mips > 1 && !fillMipsByBoxFilter(cell)) {
                result.failures.push_back(fmt::format("{}: the mips could not be made", path.filename()));
                result.firstReason = result.firstReason.empty() ? "the mips could not be made" : result.firstReason;
            } else if (const auto written = writeDdsFileReporting(hostimg::TextureView(cell), path); !written) {
                result.failures.push_back(fmt::format("{}: {}", path.filename(), written.error()));
                if (result.firstReason.empty()) {
                    result.firstReason = written.error();
                }
            } else {
                result.written.push_back(path);
            }
        }
    }
    return result;
}
