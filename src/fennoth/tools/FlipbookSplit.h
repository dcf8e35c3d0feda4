#pragma once
// The work of the flipbook split, apart from its dialog: the initial grid,
// the cell file names and the cutting of mip 0 into cell textures written as
// DDS files beside the source.

#include "hostimg/TextureView.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

enum class FlipbookNaming : int32_t { ZeroPadded = 0, Plain = 1, Letters = 2 };

struct FlipbookGrid {
    uint32_t columns = 1;
    uint32_t rows = 1;
};

// A strip of square cells when one side divides the other, 2 × 2 for a
// square, else 1 × 1.
FlipbookGrid initialFlipbookGrid(uint32_t width, uint32_t height);

// The prefix as it may stand in a file name: characters a file name cannot
// hold become '_', and so does every '.', so that no ".." or folder part is made.
std::string sanitizeFlipbookPrefix(std::string_view prefix);

// "<folder>/<stem><prefix><index><.dds>" for cell `index` of `count`:
// zero-padded to at least two digits, plain, or in letters "a".."z" padded
// with "a" to the digits of `count` in base 26. `prefix` is sanitised here.
std::filesystem::path makeCellPath(const std::filesystem::path& source, std::string_view prefix,
                                   FlipbookNaming naming, uint64_t index, uint64_t count);

struct FlipbookSplitResult {
    std::vector<std::filesystem::path> written;
    std::vector<std::string> failures; // one line per cell that was not written: its file name and why
    std::string firstReason;           // why the first of them was not written (the system's message)
};

// Cuts mip 0 of a 2D single-layer `view` into exactly rows × columns cells of
// (width / columns) × (height / rows) texels and writes each. Refuses, writing
// nothing, when a cell file exists already (the message names the first) or
// the grid is empty or finer than the texture. With `generateMips` an
// uncompressed cell gets every mip down to one texel on its smaller side,
// each a 2 × 2 box filter of the one above.
std::expected<FlipbookSplitResult, std::string> splitFlipbook(const hostimg::TextureView& view,
                                                              const std::filesystem::path& source,
                                                              std::string_view prefix, FlipbookNaming naming,
                                                              FlipbookGrid grid, bool generateMips = false);
