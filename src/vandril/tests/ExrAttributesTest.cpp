#include "vandril/image/ExrAttributes.h"

#include "ExrTestFiles.h"

#include <OpenEXR/ImfBoxAttribute.h>
#include <OpenEXR/ImfChannelListAttribute.h>
#include <OpenEXR/ImfChromaticitiesAttribute.h>
#include <OpenEXR/ImfCompressionAttribute.h>
#include <OpenEXR/ImfDeepImageStateAttribute.h>
#include <OpenEXR/ImfDoubleAttribute.h>
#include <OpenEXR/ImfEnvmapAttribute.h>
#include <OpenEXR/ImfFloatAttribute.h>
#include <OpenEXR/ImfFloatVectorAttribute.h>
#include <OpenEXR/ImfIntAttribute.h>
#include <OpenEXR/ImfKeyCodeAttribute.h>
#include <OpenEXR/ImfLineOrderAttribute.h>
#include <OpenEXR/ImfMatrixAttribute.h>
#include <OpenEXR/ImfOpaqueAttribute.h>
#include <OpenEXR/ImfPreviewImageAttribute.h>
#include <OpenEXR/ImfRationalAttribute.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfStringVectorAttribute.h>
#include <OpenEXR/ImfTileDescriptionAttribute.h>
#include <OpenEXR/ImfTimeCodeAttribute.h>
#include <OpenEXR/ImfVecAttribute.h>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace exr_test;

struct AttributeCase {
    std::string name;
    std::function<void(Imf::Header&)> add; // inserts an attribute named "probe"
    size_t index;
};

class ExrAttributeTypeTest : public testing::TestWithParam<AttributeCase> {};

TEST_P(ExrAttributeTypeTest, ConvertsToItsDisplayAlternative) {
    Imf::Header header(4, 4);
    header.channels().insert("R", Imf::Channel(Imf::HALF));
    GetParam().add(header);
    const auto values = readHeaderAttributes(header);
    ASSERT_EQ(values.count("probe"), 1u);
    EXPECT_EQ(values.at("probe").index(), GetParam().index);
}

template <class A, class T> std::function<void(Imf::Header&)> adding(T value) {
    return [value](Imf::Header& h) { h.insert("probe", A(value)); };
}

INSTANTIATE_TEST_SUITE_P(
    EveryType, ExrAttributeTypeTest,
    testing::Values(
        AttributeCase{"Float", adding<Imf::FloatAttribute>(1.5f), 0},
        AttributeCase{"FloatVector", adding<Imf::FloatVectorAttribute>(std::vector<float>{1, 2}), 1},
        AttributeCase{"Int", adding<Imf::IntAttribute>(7), 2},
        AttributeCase{"String", adding<Imf::StringAttribute>(std::string("x")), 3},
        AttributeCase{"StringVector", adding<Imf::StringVectorAttribute>(std::vector<std::string>{"a"}), 4},
        AttributeCase{"Compression", adding<Imf::CompressionAttribute>(Imf::PIZ_COMPRESSION), 5},
        AttributeCase{"DeepImageState", adding<Imf::DeepImageStateAttribute>(Imf::DIS_SORTED), 6},
        AttributeCase{"Envmap", adding<Imf::EnvmapAttribute>(Imf::ENVMAP_CUBE), 7},
        AttributeCase{"LineOrder", adding<Imf::LineOrderAttribute>(Imf::DECREASING_Y), 8},
        AttributeCase{"Chlist", adding<Imf::ChannelListAttribute>(Imf::ChannelList()), 9},
        AttributeCase{"Chromaticities", adding<Imf::ChromaticitiesAttribute>(Imf::Chromaticities()), 10},
        AttributeCase{"KeyCode", adding<Imf::KeyCodeAttribute>(Imf::KeyCode()), 11},
        AttributeCase{"Preview", adding<Imf::PreviewImageAttribute>(Imf::PreviewImage(3, 2)), 12},
        AttributeCase{"Rational", adding<Imf::RationalAttribute>(Imf::Rational(24, 1)), 13},
        AttributeCase{"TileDescription", adding<Imf::TileDescriptionAttribute>(Imf::TileDescription()), 14},
        AttributeCase{"TimeCode", adding<Imf::TimeCodeAttribute>(Imf::TimeCode()), 15},
        AttributeCase{"Box2f", adding<Imf::Box2fAttribute>(Imath::Box2f()), 16},
        AttributeCase{"Box2i", adding<Imf::Box2iAttribute>(Imath::Box2i()), 17},
        AttributeCase{"M33d", adding<Imf::M33dAttribute>(Imath::M33d()), 18},
        AttributeCase{"M33f", adding<Imf::M33fAttribute>(Imath::M33f()), 19},
        AttributeCase{"M44d", adding<Imf::M44dAttribute>(Imath::M44d()), 20},
        AttributeCase{"M44f", adding<Imf::M44fAttribute>(Imath::M44f()), 21},
        AttributeCase{"V2d", adding<Imf::V2dAttribute>(Imath::V2d()), 22},
        AttributeCase{"V2f", adding<Imf::V2fAttribute>(Imath::V2f()), 23},
        AttributeCase{"V2i", adding<Imf::V2iAttribute>(Imath::V2i()), 24},
        AttributeCase{"V3d", adding<Imf::V3dAttribute>(Imath::V3d()), 25},
        AttributeCase{"V3f", adding<Imf::V3fAttribute>(Imath::V3f()), 26},
        AttributeCase{"V3i", adding<Imf::V3iAttribute>(Imath::V3i()), 27},
        AttributeCase{"Double", adding<Imf::DoubleAttribute>(2.0), 31},
        // Known only by a name that differs in case: not the typed class, so opaque.
        AttributeCase{"CaseVariantOfAKnownType",
                      [](Imf::Header& h) { h.insert("probe", Imf::OpaqueAttribute("Float")); }, 31},
        AttributeCase{"UnknownType",
                      [](Imf::Header& h) { h.insert("probe", Imf::OpaqueAttribute("myType")); }, 31}),
    [](const auto& info) { return info.param.name; });

TEST(ExrAttributesTest, KeepsValuesCountsAndSizes) {
    Imf::Header header(4, 4);
    header.channels().insert("R", Imf::Channel(Imf::HALF));
    header.channels().insert("G", Imf::Channel(Imf::HALF));
    header.insert("owner", Imf::StringAttribute("someone"));
    header.insert("preview", Imf::PreviewImageAttribute(Imf::PreviewImage(5, 3)));
    header.insert("ratio", Imf::DoubleAttribute(0.5));
    const auto values = readHeaderAttributes(header);
    EXPECT_EQ(std::get<3>(values.at("owner")), "someone");
    EXPECT_EQ(std::get<kExrChannelCountIndex>(values.at("channels")), 2);
    EXPECT_EQ(std::get<12>(values.at("preview")), (ExrPreviewSize{5, 3}));
    EXPECT_EQ(std::get<17>(values.at("dataWindow")), Imath::Box2i({0, 0}, {3, 3}));
    const auto& opaque = std::get<kExrOpaqueIndex>(values.at("ratio"));
    EXPECT_EQ(opaque.typeName, "double");
    ASSERT_EQ(opaque.data.size(), 8u);
    double value;
    std::memcpy(&value, opaque.data.data(), 8);
    EXPECT_EQ(value, 0.5);
}

TEST(ExrAttributesTest, ScanLineFileHoldsTheStandardAttributes) {
    TestImage image{{{0, 0}, {3, 1}}, {{"R"}, {"G"}, {"B"}}};
    const auto reader = readExr(writeScanLine(image));
    ASSERT_NE(reader, nullptr);
    const auto& attributes = reader->parts.at(0).attributes;
    const std::pair<const char*, size_t> expected[] = {
        {"channels", 9},  {"compression", 5},      {"dataWindow", 17},         {"displayWindow", 17},
        {"lineOrder", 8}, {"pixelAspectRatio", 0}, {"screenWindowCenter", 23}, {"screenWindowWidth", 0}};
    for (const auto& [name, index] : expected) {
        ASSERT_EQ(attributes.count(name), 1u) << name;
        EXPECT_EQ(attributes.at(name).index(), index) << name;
    }
    EXPECT_EQ(std::get<kExrChannelCountIndex>(attributes.at("channels")), 3);
}

TEST(ExrAttributesTest, MultiPartFileAddsNameTypeAndVersion) {
    Imf::Header header(2, 2);
    header.channels().insert("R", Imf::Channel(Imf::HALF));
    header.setName("only");
    header.setType(Imf::SCANLINEIMAGE);
    header.setVersion(1);
    header.insert("exposure", Imf::DoubleAttribute(1.25));
    const auto reader = readExr(writeFirstPart({header}, TestImage{{{0, 0}, {1, 1}}, {{"R"}}}));
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->status, ImageLoader::Status::Loaded) << reader->message;
    const auto& attributes = reader->parts.at(0).attributes;
    EXPECT_EQ(attributes.at("name").index(), 3u);
    EXPECT_EQ(attributes.at("type").index(), 3u);
    EXPECT_EQ(std::get<2>(attributes.at("version")), 1);
    EXPECT_EQ(std::get<kExrOpaqueIndex>(attributes.at("exposure")).data.size(), 8u);
}

// A single-part file has no "version" attribute: its unknown-type attributes
// still load, as opaque values.
TEST(ExrAttributesTest, LoadsUnknownTypesWithoutAVersionAttribute) {
    TestImage image{{{0, 0}, {1, 1}}, {{"R"}}};
    Imf::Header header = makeHeader(image);
    header.insert("exposure", Imf::DoubleAttribute(1.25));
    header.insert("custom", Imf::OpaqueAttribute("studioData"));
    const auto reader = readExr(writeScanLine(image, &header));
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->status, ImageLoader::Status::Loaded) << reader->message;
    const auto& attributes = reader->parts.at(0).attributes;
    EXPECT_EQ(attributes.count("version"), 0u);
    EXPECT_EQ(std::get<kExrOpaqueIndex>(attributes.at("exposure")).typeName, "double");
    EXPECT_EQ(std::get<kExrOpaqueIndex>(attributes.at("custom")).typeName, "studioData");
}

} // namespace
