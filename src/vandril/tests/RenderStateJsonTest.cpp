// The JSON form of raster, blend, depth-stencil and sampler descriptions.

#include "vandril/render/RenderStateJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using nlohmann::json;

// A missing key is read as its default, which overwrites the field. scissorEnabled has no key, so
// it keeps the value set beforehand.
TEST(RenderStateJsonTest, EmptyObjectReadsTheTabledDefaults) {
    RasterStateDesc raster;
    raster.cullEnabled = false;
    raster.depthBias = 9;
    raster.scissorEnabled = true; // has no key: left as it was
    // depthBias 9 and cullEnabled false are both reset by the empty object, which shows that
    // missing keys are written, not skipped.
    from_json(json::object(), raster);
    EXPECT_TRUE(raster.cullEnabled);
    EXPECT_EQ(raster.cullFace, CullFace::Back);
    EXPECT_EQ(raster.frontFace, FrontFace::CounterClockwise);
    EXPECT_EQ(raster.depthBias, 0);
    EXPECT_EQ(raster.depthBiasClamp, 0.0f);
    EXPECT_EQ(raster.slopeScaledDepthBias, 0.0f);
    EXPECT_TRUE(raster.depthClipEnabled);
    EXPECT_FALSE(raster.wireframe);
    EXPECT_TRUE(raster.scissorEnabled);

    BlendTargetDesc blend;
    blend.blendEnabled = true;
    from_json(json::object(), blend);
    BlendTargetDesc expectedBlend;
    // The missing-key defaults are not always the record's own defaults: destination factors
    // differ here, and minLod differs for the sampler below.
    expectedBlend.dstFactorColor = BlendFactor::One; // missing reads as one, not zero
    expectedBlend.dstFactorAlpha = BlendFactor::One;
    EXPECT_EQ(blend, expectedBlend);

    DepthStencilStateDesc depth;
    depth.stencilEnabled = true;
    depth.stencilReadMask = 7;
    from_json(json::object(), depth);
    // A stencil flag and mask that were set beforehand go back to the defaults of a fresh record.
    EXPECT_EQ(depth, DepthStencilStateDesc{});

    // get<SamplerDesc>() reads through the same from_json that is called directly above.
    const SamplerDesc sampler = json::object().get<SamplerDesc>();
    SamplerDesc expectedSampler;
    expectedSampler.minLod = 0.0f; // a missing "minLod" reads as 0
    EXPECT_EQ(sampler, expectedSampler);
}

// Reading one JSON document into a record and checking one field.
struct ReadCase {
    const char* name;
    const char* document;
    // The check receives the parsed document, so each case chooses its record type and which field
    // to test.
    std::function<bool(const json&)> check;
};

// Each ReadCase below becomes one test named by its name field.
class RenderStateJsonReadTest : public ::testing::TestWithParam<ReadCase> {};

// Enumeration names match exact text. "front" reads Front, while "FRONT" and the number 0 fall
// back to Back, the same value a missing key gives.
TEST_P(RenderStateJsonReadTest, ReadsTheField) {
    EXPECT_TRUE(GetParam().check(json::parse(GetParam().document)));
}

template <typename Desc>
Desc read(const json& document) {
    // Starting from a default-constructed record means the checked field reflects only the
    // document and the missing-key defaults.
    Desc desc;
    from_json(document, desc);
    return desc;
}

// Numbers are converted into the field's type. A stencil mask keeps the low eight bits, so 300
// reads 44 (300 - 256) and 300.9 first truncates to 300. -1 wraps to 255 and true reads 1. A
// double far outside the integer range, such as ±1e300, reads 0, while 1e300 in a float field
// becomes infinity.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderStateJsonReadTest,
    ::testing::Values(
        ReadCase{"CapitalCullFaceReadsBack", R"({"cullFace": "FRONT"})",
                 [](const json& j) { return read<RasterStateDesc>(j).cullFace == CullFace::Back; }},
        ReadCase{"NumericCullFaceReadsBack", R"({"cullFace": 0})",
                 [](const json& j) { return read<RasterStateDesc>(j).cullFace == CullFace::Back; }},
        ReadCase{"FrontCullFace", R"({"cullFace": "front"})",
                 [](const json& j) { return read<RasterStateDesc>(j).cullFace == CullFace::Front; }},
        ReadCase{"UnknownFrontFaceReadsCcw", R"({"frontFace": "CW"})",
                 [](const json& j) {
                     // An unrecognised name reads as counter-clockwise, the same as a missing key.
                     return read<RasterStateDesc>(j).frontFace == FrontFace::CounterClockwise;
                 }},
        ReadCase{"UnknownDepthFuncReadsLequal", R"({"depthFunc": "sometimes"})",
                 [](const json& j) {
                     // An unrecognised depth function reads as LessEqual, the same as a missing
                     // key.
                     return read<DepthStencilStateDesc>(j).depthFunc == CompareFunction::LessEqual;
                 }},
        ReadCase{"UnknownStencilFunctionReadsAlways",
                 R"({"stencilFrontFace": {"function": "sometimes"}, "depthFunc": "never"})",
                 [](const json& j) {
                     // The fallback applies to one key at a time. The unknown stencil function
                     // becomes Always, while "never" in the same document is still read for
                     // depthFunc.
                     const auto d = read<DepthStencilStateDesc>(j);
                     return d.stencilFrontFace.function == CompareFunction::Always &&
                            d.depthFunc == CompareFunction::Never;
                 }},
        ReadCase{"StencilMaskKeepsLowBits", R"({"stencilReadMask": 300})",
                 [](const json& j) { return read<DepthStencilStateDesc>(j).stencilReadMask == 44; }},
        ReadCase{"StencilMaskTrueReadsOne", R"({"stencilReadMask": true})",
                 [](const json& j) { return read<DepthStencilStateDesc>(j).stencilReadMask == 1; }},
        ReadCase{"StencilMaskNegativeWraps", R"({"stencilWriteMask": -1})",
                 [](const json& j) { return read<DepthStencilStateDesc>(j).stencilWriteMask == 255; }},
        ReadCase{"StencilMaskFloatTruncates", R"({"stencilReadMask": 300.9})",
                 [](const json& j) { return read<DepthStencilStateDesc>(j).stencilReadMask == 44; }},
        ReadCase{"HugeFloatMaskReadsZero", R"({"stencilReadMask": 1e300})",
                 [](const json& j) { return read<DepthStencilStateDesc>(j).stencilReadMask == 0; }},
        ReadCase{"HugeFloatBiasReadsZero", R"({"depthBias": -1e300})",
                 [](const json& j) { return read<RasterStateDesc>(j).depthBias == 0; }},
        ReadCase{"DoubleBeyondFloatIsInfinite", R"({"depthBiasClamp": 1e300})",
                 [](const json& j) { return std::isinf(read<RasterStateDesc>(j).depthBiasClamp); }},
        ReadCase{"BoolBiasReadsOne", R"({"depthBias": true})",
                 [](const json& j) { return read<RasterStateDesc>(j).depthBias == 1; }},
        ReadCase{"StencilOpNames", R"({"stencilBackFace": {"fail": "incrSat", "pass": "decrement"}})",
                 [](const json& j) {
                     // The depthFail key is absent, so that field reads as Keep.
                     const auto face = read<DepthStencilStateDesc>(j).stencilBackFace;
                     return face.fail == StencilOp::IncrementSaturate && face.pass == StencilOp::Decrement &&
                            face.depthFail == StencilOp::Keep;
                 }},
        ReadCase{"LinearMipLinearName", R"({"minFilter": "linear_mipLinear"})",
                 [](const json& j) { return read<SamplerDesc>(j).minFilter == MinFilter::LinearMipLinear; }},
        ReadCase{"UnknownMinFilterIsLinearMipLinear", R"({"minFilter": "trilinear"})",
                 [](const json& j) { return read<SamplerDesc>(j).minFilter == MinFilter::LinearMipLinear; }},
        ReadCase{"MipNearestName", R"({"minFilter": "mipNearest"})",
                 [](const json& j) { return read<SamplerDesc>(j).minFilter == MinFilter::MipNearest; }},
        ReadCase{"MissingAnisotropyKeepsTheRecords", R"({})",
                 [](const json& j) {
                     // maxAnisotropy behaves like a key with no default: an absent key leaves the
                     // earlier 6 in place.
                     SamplerDesc desc;
                     desc.maxAnisotropy = 6;
                     from_json(j, desc);
                     return desc.maxAnisotropy == 6;
                 }},
        ReadCase{"WrapNames", R"({"wrapU": "wrap", "wrapV": "Wrap", "wrapW": 1})",
                 [](const json& j) {
                     // Only the exact name "wrap" reads Wrap. "Wrap" and the number 1 fall back to
                     // Clamp.
                     const auto s = read<SamplerDesc>(j);
                     return s.wrapU == WrapMode::Wrap && s.wrapV == WrapMode::Clamp && s.wrapW == WrapMode::Clamp;
                 }},
        ReadCase{"UnknownFactorReadsOne", R"({"srcFactorColor": "half", "colorOp": "mul"})",
                 [](const json& j) {
                     // An unknown factor reads One and an unknown operation reads Add.
                     const auto b = read<BlendTargetDesc>(j);
                     return b.srcFactorColor == BlendFactor::One && b.colorOp == BlendOp::Add;
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// Rejections: the library's type error with its exact text; fields read
// before the failing key stay assigned, the rest unchanged.
struct RejectCase {
    const char* name;
    const char* document;
    // Any value the reader returns is discarded, because only the exception matters.
    std::function<void(const json&)> read;
    // The id is the library's type_error number, checked together with the full what() text.
    int id;
    const char* message;
};

class RenderStateJsonRejectTest : public ::testing::TestWithParam<RejectCase> {};

// If the reader returns normally the test fails. Exceptions other than type_error are not caught
// here and fail the test as errors.
TEST_P(RenderStateJsonRejectTest, RaisesTheLibrarysTypeError) {
    const json document = json::parse(GetParam().document);
    try {
        GetParam().read(document);
        FAIL() << "no exception";
    } catch (const json::type_error& error) {
        EXPECT_EQ(error.id, GetParam().id);
        EXPECT_STREQ(error.what(), GetParam().message);
    }
}

// Error 302 comes from a present key with the wrong JSON type; null counts as wrong for a boolean.
// Error 306 comes from reading keys out of a value that is not an object, either the whole
// document or a nested stencil face.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderStateJsonRejectTest,
    ::testing::Values(
        RejectCase{"MaskAsString", R"({"stencilReadMask": "255"})",
                   [](const json& j) { read<DepthStencilStateDesc>(j); }, 302,
                   "[json.exception.type_error.302] type must be number, but is string"},
        RejectCase{"BoolAsNumber", R"({"cullEnabled": 1})", [](const json& j) { read<RasterStateDesc>(j); }, 302,
                   "[json.exception.type_error.302] type must be boolean, but is number"},
        RejectCase{"BoolAsNull", R"({"wireframe": null})", [](const json& j) { read<RasterStateDesc>(j); }, 302,
                   "[json.exception.type_error.302] type must be boolean, but is null"},
        RejectCase{"LodAsArray", R"({"minLod": [1]})", [](const json& j) { read<SamplerDesc>(j); }, 302,
                   "[json.exception.type_error.302] type must be number, but is array"},
        RejectCase{"RasterFromArray", R"([1, 2])", [](const json& j) { read<RasterStateDesc>(j); }, 306,
                   "[json.exception.type_error.306] cannot use value() with array"},
        RejectCase{"SamplerFromNull", R"(null)", [](const json& j) { read<SamplerDesc>(j); }, 306,
                   "[json.exception.type_error.306] cannot use value() with null"},
        RejectCase{"BlendFromString", R"("add")", [](const json& j) { read<BlendTargetDesc>(j); }, 306,
                   "[json.exception.type_error.306] cannot use value() with string"},
        RejectCase{"StencilFaceFromNumber", R"({"stencilFrontFace": 3})",
                   [](const json& j) { read<DepthStencilStateDesc>(j); }, 306,
                   "[json.exception.type_error.306] cannot use value() with number"}),
    [](const auto& info) { return std::string(info.param.name); });

// cullFace is read before depthBias and keeps its new value. depthClipEnabled comes later, so the
// throw leaves it false.
TEST(RenderStateJsonTest, AnErrorLeavesEarlierFieldsAssignedAndLaterOnesUnchanged) {
    RasterStateDesc desc;
    desc.depthClipEnabled = false;
    EXPECT_THROW(from_json(json::parse(R"({"cullFace": "front", "depthBias": "x"})"), desc), json::type_error);
    EXPECT_EQ(desc.cullFace, CullFace::Front);
    EXPECT_FALSE(desc.depthClipEnabled);
}

// The whole object is compared, so exactly these eight keys are written; scissorEnabled is not
// among them. Enumerations are written as names.
TEST(RenderStateJsonTest, WritesEveryKeyWithNamesAndNumbers) {
    RasterStateDesc raster;
    raster.depthBias = -3;
    raster.depthBiasClamp = 0.5f;
    EXPECT_EQ(json(raster), json::parse(R"({"cullEnabled": true, "cullFace": "back", "frontFace": "ccw",
        "depthBias": -3, "depthBiasClamp": 0.5, "slopeScaledDepthBias": 0.0, "depthClipEnabled": true,
        "wireframe": false})"));
    // The bias is written as an integer, not a float, and a stencil mask is written as an unsigned
    // number.
    EXPECT_TRUE(json(raster)["depthBias"].is_number_integer());

    DepthStencilStateDesc depth;
    depth.stencilReadMask = 255;
    const json written = depth;
    EXPECT_TRUE(written["stencilReadMask"].is_number_unsigned());
    EXPECT_EQ(written["stencilFrontFace"], json::parse(R"({"fail": "keep", "depthFail": "keep", "pass": "keep",
        "function": "always"})"));
    EXPECT_EQ(written["depthFunc"], "lequal");
}

// Blend and raster enumerations outside their range are written as null. Sampler enumerations are
// written as their fallback names instead.
TEST(RenderStateJsonTest, OutOfRangeEnumerationsWriteNullOrTheirFallbackName) {
    BlendTargetDesc blend;
    blend.srcFactorColor = BlendFactor(12);
    blend.colorOp = BlendOp(9);
    const json written = blend;
    EXPECT_TRUE(written["srcFactorColor"].is_null());
    EXPECT_TRUE(written["colorOp"].is_null());
    // Reading null back yields the missing-key defaults, One and Add, not the out-of-range values.
    const BlendTargetDesc readBack = written.get<BlendTargetDesc>();
    EXPECT_EQ(readBack.srcFactorColor, BlendFactor::One);
    EXPECT_EQ(readBack.colorOp, BlendOp::Add);

    RasterStateDesc raster;
    raster.cullFace = CullFace(5);
    EXPECT_TRUE(json(raster)["cullFace"].is_null());

    SamplerDesc sampler;
    sampler.minFilter = MinFilter(9);
    sampler.magFilter = MagFilter(7);
    sampler.wrapU = WrapMode(2);
    const json samplerJson = sampler;
    EXPECT_EQ(samplerJson["minFilter"], "linear_mipLinear");
    EXPECT_EQ(samplerJson["magFilter"], "linear");
    EXPECT_EQ(samplerJson["wrapU"], "clamp");
}

// The sampler writer assigns its keys into the target, so other keys such as path remain. A target
// that is an array raises a type_error.
TEST(RenderStateJsonTest, SamplerWriterAssignsIntoAnExistingObject) {
    json object = {{"path", "a.png"}};
    to_json(object, SamplerDesc{});
    EXPECT_EQ(object["path"], "a.png");
    // A default sampler writes maxLod as 1000.
    EXPECT_EQ(object["maxLod"], 1000.0);
    json array = json::array();
    EXPECT_THROW(to_json(array, SamplerDesc{}), json::type_error);
}

// Each record is built with non-default values in every field and must compare equal after being
// written and read back.
TEST(RenderStateJsonTest, EveryRecordRoundTrips) {
    RasterStateDesc raster{false, CullFace::Front, FrontFace::Clockwise, -7, 2.5f, -1.25f, false, false, false, true};
    EXPECT_EQ(json(raster).get<RasterStateDesc>(), raster);

    BlendTargetDesc blend{true,           BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha,
                          BlendFactor::Zero, BlendFactor::DstAlpha, BlendOp::ReverseSubtract, BlendOp::Max};
    EXPECT_EQ(json(blend).get<BlendTargetDesc>(), blend);

    DepthStencilStateDesc depth{false, false, CompareFunction::NotEqual, true, 0xf0, 0x0f,
                                {StencilOp::Zero, StencilOp::Replace, StencilOp::Invert, CompareFunction::Less},
                                {StencilOp::Increment, StencilOp::DecrementSaturate, StencilOp::Keep,
                                 CompareFunction::Never}};
    EXPECT_EQ(json(depth).get<DepthStencilStateDesc>(), depth);

    SamplerDesc sampler{MinFilter::NearestMipLinear, MagFilter::Nearest, WrapMode::Wrap, WrapMode::Clamp,
                        WrapMode::Wrap, -2.0f, 7.5f, 8};
    const json samplerJson = sampler;
    // maxAnisotropy is written as the number 8.
    EXPECT_EQ(samplerJson["maxAnisotropy"], 8);
    EXPECT_EQ(samplerJson.get<SamplerDesc>(), sampler);

    // Every enumerator of every field survives the trip.
    for (int v = 0; v < 8; ++v) {
        // The loops cover values 0 to 7 for compare functions and stencil operations, 0 to 9 for
        // blend factors, 0 to 4 for blend operations (v % 5) and 0 to 5 for min filters.
        DepthStencilStateDesc d;
        d.depthFunc = CompareFunction(v);
        d.stencilBackFace.fail = StencilOp(v);
        EXPECT_EQ(json(d).get<DepthStencilStateDesc>(), d) << v;
    }
    for (int v = 0; v < 10; ++v) {
        BlendTargetDesc b;
        b.dstFactorAlpha = BlendFactor(v);
        b.alphaOp = BlendOp(v % 5);
        EXPECT_EQ(json(b).get<BlendTargetDesc>(), b) << v;
    }
    for (int v = 0; v < 6; ++v) {
        SamplerDesc s;
        s.minFilter = MinFilter(v);
        EXPECT_EQ(json(s).get<SamplerDesc>(), s) << v;
    }
}

} // namespace
