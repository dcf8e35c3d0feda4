/*
 * Tests flipVertically, which writes an image's rows in reverse order from one byte span to
 * another. The row suite builds counting byte patterns and uses reversedRows as the reference,
 * both in place (the same span passed twice) and into a larger span whose trailing bytes must keep
 * 0xEE. The refusal suite and the single tests expect false with the destination unchanged for
 * block formats, short spans, overflowing sizes and partly overlapping spans.
 */
#include "hostimg/FlipVertically.h"

#include <gtest/gtest.h>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

using hostimg::Extent3D;
using hostimg::flipVertically;
using pixtype::Format;

namespace {

struct FlipCase {
    const char* name;
    Format format;
    // The bytes per texel the test assumes for `format`; expected rows are built from it, so a
    // wrong value here breaks the reference, not the flip.
    uint32_t texelBytes;
    uint32_t width;
    uint32_t height;
};

// Test names and failure messages show the case by its name.
void PrintTo(const FlipCase& c, std::ostream* os) {
    *os << c.name;
}

// UNDEFINED and an undescribed enum value are expected to flip as one byte per texel. NoRows and
// NoColumns give a zero-byte image, which is accepted and leaves every byte as it was.
const FlipCase kFlipCases[] = {
    {"Rgba8FourRows", Format::R8G8B8A8_UNORM, 4, 3, 4},
    {"OddRowCountKeepsMiddle", Format::R8G8B8A8_UNORM, 4, 3, 5},
    {"ThreeByteTexels", Format::R8G8B8_UNORM, 3, 7, 6},
    {"ThirtyTwoByteTexels", Format::R64G64B64A64_SFLOAT, 32, 3, 3},
    {"TwoByteTexelsWideRows", Format::R16_UNORM, 2, 45, 7},
    {"UndefinedAsBytes", Format::UNDEFINED, 1, 6, 2},
    {"UndescribedValueAsBytes", Format(197), 1, 5, 3},
    {"SingleRow", Format::R8G8B8A8_UNORM, 4, 3, 1},
    {"NoRows", Format::R8G8B8A8_UNORM, 4, 3, 0},
    {"NoColumns", Format::R8G8B8A8_UNORM, 4, 0, 4},
};

std::vector<uint8_t> pattern(size_t bytes) {
    std::vector<uint8_t> v(bytes);
    // Values count up from 1 and wrap past 255; TwoByteTexelsWideRows has 90-byte rows whose first
    // bytes 1, 91, 181, 15, 105, 195, 29 still differ.
    std::iota(v.begin(), v.end(), uint8_t(1));
    return v;
}

// `image` with its first `height` rows in reverse order; bytes after them stay.
std::vector<uint8_t> reversedRows(const std::vector<uint8_t>& image, size_t rowBytes, uint32_t height) {
    // Starting from a copy of `image` keeps the bytes after the last row, so the reference shows
    // them unchanged.
    std::vector<uint8_t> out(image);
    for (uint32_t r = 0; r < height; ++r) {
        // Row r takes row height - 1 - r; with 5 rows, row 2 maps to itself, which
        // OddRowCountKeepsMiddle relies on.
        std::copy_n(image.begin() + (height - 1 - r) * rowBytes, rowBytes, out.begin() + r * rowBytes);
    }
    return out;
}

class FlipRowsTest : public testing::TestWithParam<FlipCase> {};

TEST_P(FlipRowsTest, InPlaceReversesRows) {
    const FlipCase& c = GetParam();
    const size_t rowBytes = size_t(c.width) * c.texelBytes;
    // Passing `image` as both spans is the in-place case; the 3 extra bytes must survive.
    std::vector<uint8_t> image = pattern(rowBytes * c.height + 3); // 3 bytes past the image stay
    const std::vector<uint8_t> expected = reversedRows(image, rowBytes, c.height);
    EXPECT_TRUE(flipVertically(c.format, image, image, {c.width, c.height, 1}));
    EXPECT_EQ(image, expected);
}

TEST_P(FlipRowsTest, IntoOtherSpanWritesEveryRow) {
    const FlipCase& c = GetParam();
    const size_t rowBytes = size_t(c.width) * c.texelBytes;
    const std::vector<uint8_t> source = pattern(rowBytes * c.height);
    std::vector<uint8_t> destination(source.size() + 3, 0xEE);
    std::vector<uint8_t> expected = reversedRows(source, rowBytes, c.height);
    expected.resize(destination.size(), 0xEE);
    // A depth of 7 with one slice of data still succeeds and only the rows of one slice are
    // compared, so the depth is not part of the byte count.
    EXPECT_TRUE(flipVertically(c.format, source, destination, {c.width, c.height, 7}));
    EXPECT_EQ(destination, expected);
}

INSTANTIATE_TEST_SUITE_P(FlipVerticallyTest, FlipRowsTest, testing::ValuesIn(kFlipCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefuseCase {
    const char* name;
    Format format;
    Extent3D extent;
    size_t sourceBytes;
    size_t destinationBytes;
};

// Test names and failure messages show the case by its name.
void PrintTo(const RefuseCase& c, std::ostream* os) {
    *os << c.name;
}

// A 4×4 RGBA8 image needs 64 bytes in each span.
const RefuseCase kRefuseCases[] = {
    {"Bc1", Format::BC1_RGB_UNORM_BLOCK, {4, 4, 1}, 64, 64},
    {"Astc4x4", Format::ASTC_4x4_UNORM_BLOCK, {4, 4, 1}, 64, 64},
    {"SourceOneByteShort", Format::R8G8B8A8_UNORM, {4, 4, 1}, 63, 64},
    {"DestinationOneByteShort", Format::R8G8B8A8_UNORM, {4, 4, 1}, 64, 63},
    {"ByteCountWouldWrap", Format::R64G64B64A64_SFLOAT, {0xFFFFFFFF, 0xFFFFFFFF, 1}, 64, 64},
};

class FlipRefuseTest : public testing::TestWithParam<RefuseCase> {};

// Each 4×4 RGBA8 case needs 4 * 4 * 4 = 64 bytes per span, so 63 fails. Block formats fail at the
// correct size. 0xFFFFFFFF * 32 bytes times 0xFFFFFFFF rows is about 2^69, too large for a 64-bit
// count.
TEST_P(FlipRefuseTest, LeavesDestinationUntouched) {
    const RefuseCase& c = GetParam();
    const std::vector<uint8_t> source = pattern(c.sourceBytes);
    std::vector<uint8_t> destination(c.destinationBytes, 0xEE);
    EXPECT_FALSE(flipVertically(c.format, source, destination, c.extent));
    EXPECT_EQ(destination, std::vector<uint8_t>(c.destinationBytes, 0xEE));
}

INSTANTIATE_TEST_SUITE_P(FlipVerticallyTest, FlipRefuseTest, testing::ValuesIn(kRefuseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Block formats are refused even when source and destination are the same span.
TEST(FlipVerticallyTest, RefusesCompressedInPlace) {
    std::vector<uint8_t> image = pattern(64);
    const std::vector<uint8_t> before = image;
    EXPECT_FALSE(flipVertically(Format::BC1_RGB_UNORM_BLOCK, image, image, {4, 4, 1}));
    EXPECT_EQ(image, before);
}

// Spans that share bytes without being the same span would read rows the
// flip has already overwritten.
TEST(FlipVerticallyTest, RefusesPartlyOverlappingSpans) {
    std::vector<uint8_t> buffer = pattern(80);
    const std::vector<uint8_t> before = buffer;
    const std::span<uint8_t> all(buffer);
    // first(64) covers bytes 0..63 and subspan(16, 64) bytes 16..79, so 48 bytes are shared.
    EXPECT_FALSE(flipVertically(Format::R8G8B8A8_UNORM, all.first(64), all.subspan(16, 64), {4, 4, 1}));
    EXPECT_EQ(buffer, before);
    // Adjacent spans share no byte and are fine.
    EXPECT_TRUE(flipVertically(Format::R8G8B8A8_UNORM, all.first(32), all.subspan(32, 32), {4, 2, 1}));
}

} // namespace
