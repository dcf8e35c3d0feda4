#include "fennoth/tools/FlipbookSplit.h"

#include "fennoth/dds/DDSWriter.h"

#include "vandril/core/PathFormat.h"
#include "vandril/core/Text.h"

#include "hostimg/CopySurfaceRegion.h"
#include "hostimg/UniqueTexture.h"

#include <algorithm>
#include <fmt/format.h>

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
                                                              FlipbookGrid grid) {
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
            } else if (!writeDdsFile(hostimg::TextureView(cell), path)) {
                result.failures.push_back(fmt::format("{}: the file could not be written", path.filename()));
            } else {
                result.written.push_back(path);
            }
        }
    }
    return result;
}
