// Sample-then-write returns every code of every UNORM, SNORM, UINT, SINT,
// USCALED, SSCALED and half-float format with channels of up to 16 bits.
#include "pixtype/BlockSampler.h"
#include "pixtype/TexelWriter.h"

#include "SamplerTestUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pixtype::Format;
using pixtype::FormatInfo;
using pixtype::SampleStatus;
using pixtype::WideSample;
using pixtype::WriteStatus;

// Channel fields of a format (bits, lowest bit) over its texel; elements of
// equal-sized formats are found by their channelElement.
struct FieldPos {
    uint32_t bits;
    uint32_t offset;
};

std::vector<FieldPos> fieldsOf(const FormatInfo& info) {
    std::vector<FieldPos> fields;
    for (int c = 0; c < 4; ++c) {
        if (info.channels[c].bitCount != 0) {
            fields.push_back({info.channels[c].bitCount, info.channels[c].bitOffset});
        } else if (info.channelElement[c] != pixtype::kNoElement) {
            const uint32_t elements = info.blockByteSize == 4 && info.componentCount == 3 ? 4 : info.componentCount;
            const uint32_t bits = info.blockByteSize * 8 / elements;
            fields.push_back({bits, info.channelElement[c] * bits});
        }
    }
    return fields;
}

uint64_t getField(const std::vector<uint8_t>& texel, FieldPos f) {
    uint64_t v = 0;
    for (uint32_t bit = 0; bit < f.bits; ++bit) {
        const uint32_t at = f.offset + bit;
        v |= uint64_t((texel[at / 8] >> (at % 8)) & 1) << bit;
    }
    return v;
}

void setField(std::vector<uint8_t>& texel, FieldPos f, uint64_t v) {
    for (uint32_t bit = 0; bit < f.bits; ++bit) {
        const uint32_t at = f.offset + bit;
        texel[at / 8] = uint8_t((texel[at / 8] & ~(1u << (at % 8))) | (((v >> bit) & 1) << (at % 8)));
    }
}

bool roundTrips(const FormatInfo& info) {
    if (info.isCompressed || info.isDepth || info.isStencil || !info.hasWriter) {
        return false;
    }
    const bool kindInScope = info.isNormalized || info.isInteger || info.isScaled || info.isFloat;
    bool upTo16 = true;
    for (const FieldPos& f : fieldsOf(info)) {
        upTo16 = upTo16 && f.bits <= 16;
    }
    // Float formats in scope are the 16-bit SFLOAT ones; the packed unsigned floats are tested on their own.
    return kindInScope && upTo16 && !(info.isFloat && !info.isSigned);
}

// What a code becomes after the sampler and the writer: the most negative
// SNORM code reads -1.0 like its neighbour; a NaN half stays a NaN of its sign.
uint64_t expectedCode(const FormatInfo& info, uint32_t bits, uint64_t code) {
    const uint64_t top = uint64_t(1) << (bits - 1);
    if (info.isNormalized && info.isSigned && code == top) {
        return top + 1;
    }
    if (info.isFloat && bits == 16 && (code & 0x7C00) == 0x7C00 && (code & 0x3FF) != 0) {
        return (code & 0x8000) | 0x7FFF;
    }
    return code;
}

class RoundTripTest : public testing::TestWithParam<uint32_t> {};

TEST_P(RoundTripTest, EveryCodeComesBack) {
    const Format format = Format(GetParam());
    const FormatInfo& info = pixtype::pixelFormatInfo(format);
    const auto sampler = pixtype::createBlockSampler(format);
    const auto writer = pixtype::createWriter(format);
    const std::vector<FieldPos> fields = fieldsOf(info);
    uint32_t widest = 0;
    for (const FieldPos& f : fields) {
        widest = std::max(widest, f.bits);
    }
    std::vector<uint8_t> texel(info.blockByteSize, 0);
    std::vector<uint8_t> written(info.blockByteSize, 0);
    WideSample sample;
    const pixtype::BlockSurface surface{texel.data(), texel.size(), 1, 1, 1};
    // Each step puts code k in the first channel and shifted codes in the others,
    // so every channel sees every one of its codes.
    for (uint64_t k = 0; k < (uint64_t(1) << widest); ++k) {
        for (size_t c = 0; c < fields.size(); ++c) {
            setField(texel, fields[c], (k + c * 0x9E5) & ((uint64_t(1) << fields[c].bits) - 1));
        }
        ASSERT_EQ(sampler->sampleTo(surface, {}, std::span(&sample, 1)), SampleStatus::Ok);
        ASSERT_EQ(writer->writeTo(sample, written), WriteStatus::Ok);
        for (const FieldPos& f : fields) {
            const uint64_t code = getField(texel, f);
            ASSERT_EQ(getField(written, f), expectedCode(info, f.bits, code))
                << "code " << code << " of the field at bit " << f.offset;
        }
    }
}

std::vector<uint32_t> formatsInScope() {
    std::vector<uint32_t> formats;
    for (uint32_t v = 1; v < pixtype::kFormatCount; ++v) {
        if (roundTrips(pixtype::pixelFormatInfo(Format(v)))) {
            formats.push_back(v);
        }
    }
    return formats;
}

INSTANTIATE_TEST_SUITE_P(Formats, RoundTripTest, testing::ValuesIn(formatsInScope()),
                         [](const testing::TestParamInfo<uint32_t>& info) { return "Format" + std::to_string(info.param); });

TEST(RoundTripScopeTest, CoversTheKindsAndWidths) {
    const std::vector<uint32_t> formats = formatsInScope();
    for (Format f : {Format::R4G4_UNORM_PACK8, Format::A1R5G5B5_UNORM_PACK16, Format::R8_SNORM, Format::B8G8R8X8_SRGB,
                     Format::A2B10G10R10_SNORM_PACK32, Format::A2R10G10B10_SSCALED_PACK32, Format::R16G16B16_SNORM,
                     Format::R16G16B16A16_SFLOAT, Format::R16_SINT, Format::R8G8B8A8_USCALED}) {
        EXPECT_NE(std::find(formats.begin(), formats.end(), uint32_t(f)), formats.end()) << uint32_t(f);
    }
    for (Format f : {Format::R32_UINT, Format::R32_SFLOAT, Format::B10G11R11_UFLOAT_PACK32, Format::D16_UNORM}) {
        EXPECT_EQ(std::find(formats.begin(), formats.end(), uint32_t(f)), formats.end()) << uint32_t(f);
    }
}

} // namespace
