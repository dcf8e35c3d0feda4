#include "fennoth/texel/FormatValueRange.h"

#include <cfloat>
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace {

using pixtype::Vec4;
using pixtype::WideSample;

template <typename T> FormatValueRange range(T min, T max) {
    return {Vec4<T>{min, min, min, min}, Vec4<T>{max, max, max, max}};
}

// The format values of each row of the value-range table.
struct RangeRow {
    std::vector<uint32_t> formats;
    FormatValueRange expected;
};

std::vector<uint32_t> span(uint32_t first, uint32_t last) {
    std::vector<uint32_t> values;
    for (uint32_t v = first; v <= last; ++v) {
        values.push_back(v);
    }
    return values;
}

std::vector<uint32_t> join(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<RangeRow> table() {
    std::vector<uint32_t> unorm = join(span(1, 10), {16, 17, 18, 24, 25, 31, 32, 38, 39, 45, 46});
    unorm = join(unorm, span(52, 55));
    unorm = join(unorm, {61, 62, 68, 74, 81, 88, 95, 128, 129, 132, 133});
    unorm = join(unorm, span(135, 143));
    unorm = join(unorm, {145});
    unorm = join(unorm, span(149, 157));
    unorm = join(unorm, {159});
    unorm = join(unorm, span(161, 196));
    return {
        {unorm, range(0.0f, 1.0f)},
        {{11, 19, 26, 33, 40, 47, 56, 63, 69, 75, 82, 89, 96, 144, 146, 158, 160}, range(-1.0f, 1.0f)},
        {{12, 13, 20, 21, 27, 28, 34, 35, 41,  42,  48,  49,  57,  58,  64,  65,  70, 71,
          76, 77, 83, 84, 90, 91, 97, 98, 104, 107, 110, 113, 126, 130, 134, 147, 148},
         range(-FLT_MAX, FLT_MAX)},
        {{80, 87, 94, 101}, range(-65504.0f, 65504.0f)},
        {{127}, range(0.0f, 65408.0f)},
        {{14, 22, 29,  36,  43,  50,  59,  66, 72,  78,  85,
          92, 99, 102, 105, 108, 111, 131, 0,  197, 300, 0xFFFFFFFF},
         range(uint32_t(0), uint32_t(4294967295u))},
        {{15, 23, 30, 37, 44, 51, 60, 67, 73, 79, 86, 93, 100, 103, 106, 109, 112},
         range(int32_t(-2147483647 - 1), int32_t(2147483647))},
        {{114, 117, 120, 123}, range(uint64_t(0), uint64_t(18446744073709551615u))},
        {{115, 118, 121, 124}, range(int64_t(-9223372036854775807 - 1), int64_t(9223372036854775807))},
        {{116, 119, 122, 125}, range(-1.7976931348623157e308, 1.7976931348623157e308)},
    };
}

TEST(FormatValueRangeTest, EveryFormatHasTheRangeOfItsTableRow) {
    std::set<uint32_t> seen;
    for (const RangeRow& row : table()) {
        for (const uint32_t format : row.formats) {
            SCOPED_TRACE(format);
            EXPECT_TRUE(seen.insert(format).second) << "listed twice";
            const FormatValueRange r = formatValueRange(pixtype::Format(format));
            EXPECT_EQ(r.min, row.expected.min);
            EXPECT_EQ(r.max, row.expected.max);
        }
    }
    // The table covers all 197 formats, plus the three undefined values.
    for (uint32_t format = 0; format < 197; ++format) {
        EXPECT_TRUE(seen.contains(format)) << format << " has no row";
    }
    EXPECT_EQ(seen.size(), 197u + 3u);
}

TEST(FormatValueRangeTest, EightBitUintReportsTheSampleTypesRange) {
    const FormatValueRange r8 = formatValueRange(pixtype::Format::R8_UINT);
    const FormatValueRange r8g8 = formatValueRange(pixtype::Format::R8G8_UINT);
    EXPECT_EQ(r8.min, r8g8.min);
    EXPECT_EQ(r8.max, r8g8.max);
    EXPECT_EQ(r8.max, (WideSample(Vec4<uint32_t>{4294967295u, 4294967295u, 4294967295u, 4294967295u})));
}

} // namespace
