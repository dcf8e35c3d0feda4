/*
 * Checks the JSON form of shader constants. A table of read cases runs each text through
 * shaderConstantFromJson against a sentinel target. Each case then checks the resulting type,
 * count and components, or that the target is untouched, or that a json type_error is thrown.
 * Other tests write constants with shaderConstantToJson, compare the exact dump text and read it
 * back, covering arrays of several elements and every code below kShaderConstantTypeCount.
 * componentsOf and allComponentsOf turn stored bytes into doubles so every component kind compares
 * alike.
 */
#include "vandril/render/ShaderConstantJson.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// The components of a value's first element, widened to double for comparison.
std::vector<double> componentsOf(const ShaderConstant& value) {
    // A null info means the code has no entry in the type table; such a value yields no
    // components.
    const ShaderConstantTypeInfo* info = shaderConstantTypeInfo(value.type());
    std::vector<double> components;
    if (info == nullptr) {
        return components;
    }
    const auto* bytes = static_cast<const unsigned char*>(value.data());
    // Only rows x columns components are read, so for an array this covers the first element
    // alone; a double3x3 gives 9 doubles at offsets 0, 8, ..., 64.
    for (size_t i = 0; i < size_t(info->rows) * info->columns; ++i) {
        switch (info->component) {
        // Bool components take one byte each, so the index is the byte offset, and the byte's raw
        // value is kept rather than folded to 0 or 1.
        case ShaderConstantComponent::Bool: components.push_back(bytes[i]); break;
        case ShaderConstantComponent::Int: {
            int32_t v;
            // memcpy reads the component without assuming the data pointer is aligned for int32_t.
            std::memcpy(&v, bytes + 4 * i, 4);
            components.push_back(v);
            break;
        }
        case ShaderConstantComponent::Uint: {
            uint32_t v;
            std::memcpy(&v, bytes + 4 * i, 4);
            components.push_back(v);
            break;
        }
        case ShaderConstantComponent::Float: {
            float v;
            std::memcpy(&v, bytes + 4 * i, 4);
            components.push_back(v);
            break;
        }
        case ShaderConstantComponent::Double: {
            double v;
            // Double components are 8 bytes wide, so the offset steps by 8 instead of 4.
            std::memcpy(&v, bytes + 8 * i, 8);
            components.push_back(v);
            break;
        }
        }
    }
    return components;
}

// The value every read starts from, so that "unchanged" can be seen.
ShaderConstant sentinel() { return ShaderConstant(glm::ivec2(-7, 7)); }

// Reads expects the target replaced; Unchanged expects a normal return with the sentinel intact;
// Throws expects a json::type_error and also an intact sentinel.
enum class Outcome { Reads, Unchanged, Throws };

// One row of the read table; type and components matter only for Reads and error only for Throws,
// and they are 0 or empty otherwise.
struct ConstantReadCase {
    const char* name;
    const char* text;
    Outcome outcome;
    int type;                       // Reads: the code read
    std::vector<double> components; // Reads: every component of the element
    const char* error;              // Throws: the end of the library's message
};

// Lets GoogleTest show a failing case by its name instead of dumping its raw bytes.
void PrintTo(const ConstantReadCase& c, std::ostream* os) { *os << c.name; }

// A lone number fills the first component and zeroes the rest (5 gives {5, 0, 0}), and a short
// list zero-fills. Type 271 is 256 + 15 and reads as code 15, and -244 + 256 = 12 reads as 12. A
// uint from -1 wraps to 2^32 - 1. A float accepts a boolean as 1, but a double or bool of the
// wrong JSON kind throws.
const ConstantReadCase kReadCases[] = {
    {"Float3FromLongerArray", R"({"type": 14, "value": [1, 2, 3, 4]})", Outcome::Reads, 14, {1, 2, 3}, ""},
    {"ScalarFromOneElementArray", R"({"type": 4, "value": [1]})", Outcome::Reads, 4, {1}, ""},
    {"Float3FromNumberFillsFirst", R"({"type": 14, "value": 5})", Outcome::Reads, 14, {5, 0, 0}, ""},
    {"Float2FromObjectInKeyOrder", R"({"type": 13, "value": {"y": 2, "x": 1}})", Outcome::Reads, 13, {1, 2}, ""},
    {"Float4FromShortArrayZeroFills", R"({"type": 15, "value": [1, 2, 3]})", Outcome::Reads, 15, {1, 2, 3, 0}, ""},
    {"Float4FromNullIsZero", R"({"type": 15, "value": null})", Outcome::Reads, 15, {0, 0, 0, 0}, ""},
    {"FloatFromBoolean", R"({"type": 12, "value": true})", Outcome::Reads, 12, {1}, ""},
    {"IntTruncatesFloatsTowardZero", R"({"type": 5, "value": [2.9, -2.9]})", Outcome::Reads, 5, {2, -2}, ""},
    {"IntFromBooleans", R"({"type": 5, "value": [true, false]})", Outcome::Reads, 5, {1, 0}, ""},
    {"UintFromNegativeWraps", R"({"type": 8, "value": -1})", Outcome::Reads, 8, {4294967295.0}, ""},
    {"UintFromLargeUnsigned", R"({"type": 8, "value": 4000000000})", Outcome::Reads, 8, {4000000000.0}, ""},
    {"Bool3FromBooleans", R"({"type": 2, "value": [true, false, true]})", Outcome::Reads, 2, {1, 0, 1}, ""},
    {"Double3x3", R"({"type": 33, "value": [1, 2, 3, 4, 5, 6, 7, 8, 9]})", Outcome::Reads, 33,
     {1, 2, 3, 4, 5, 6, 7, 8, 9}, ""},
    {"CodeIsTheLowEightBits", R"({"type": 271, "value": 2})", Outcome::Reads, 15, {2, 0, 0, 0}, ""},
    {"NegativeTypeCode", R"({"type": -244, "value": 0.5})", Outcome::Reads, 12, {0.5}, ""},
    {"NonIntegerTypeCode", R"({"type": 1.5, "value": 1})", Outcome::Unchanged, 0, {}, ""},
    {"TypeCodeAsText", R"({"type": "12", "value": 1})", Outcome::Unchanged, 0, {}, ""},
    {"MissingType", R"({"value": 1})", Outcome::Unchanged, 0, {}, ""},
    {"MissingValue", R"({"type": 12})", Outcome::Unchanged, 0, {}, ""},
    {"EmptyCodeWithValue", R"({"type": 39, "value": 1})", Outcome::Unchanged, 0, {}, ""},
    {"Code38", R"({"type": 38, "value": 1})", Outcome::Unchanged, 0, {}, ""},
    {"NotAnObject", R"([12, 1])", Outcome::Unchanged, 0, {}, ""},
    {"FloatFromText", R"({"type": 12, "value": "a"})", Outcome::Throws, 0, {},
     "type must be number, but is string"},
    {"DoubleFromBoolean", R"({"type": 16, "value": true})", Outcome::Throws, 0, {},
     "type must be number, but is boolean"},
    {"BoolFromNumber", R"({"type": 0, "value": 1})", Outcome::Throws, 0, {}, "type must be boolean, but is number"},
    {"ScalarArrayComponentOfTheWrongKind", R"({"type": 4, "value": [1, [2]]})", Outcome::Throws, 0, {},
     "type must be number, but is array"},
    {"LateBadComponent", R"({"type": 17, "value": [1, null]})", Outcome::Throws, 0, {},
     "type must be number, but is null"},
};

class ShaderConstantJsonReadTest : public testing::TestWithParam<ConstantReadCase> {};

TEST_P(ShaderConstantJsonReadTest, ReadsOrLeavesTheTargetUnchanged) {
    const ConstantReadCase& c = GetParam();
    // Starting from an int2 {-7, 7} lets Unchanged and Throws rows prove nothing was written.
    ShaderConstant target = sentinel();
    const json source = json::parse(c.text);
    switch (c.outcome) {
    case Outcome::Reads:
        shaderConstantFromJson(source, target);
        EXPECT_EQ(int(target.type()), c.type);
        // Every Reads row holds at most one whole element, such as four numbers for a float3, so
        // the count must be one.
        EXPECT_EQ(target.count(), 1u);
        EXPECT_EQ(componentsOf(target), c.components);
        // Returns early so the sentinel checks below apply only to Unchanged and Throws rows.
        return;
    case Outcome::Unchanged: shaderConstantFromJson(source, target); break;
    case Outcome::Throws:
        try {
            shaderConstantFromJson(source, target);
            // Reached only if the call returned normally, which a Throws row must not do.
            ADD_FAILURE() << "no type error";
        } catch (const json::type_error& error) {
            // nlohmann 3.11 puts "[json.exception.type_error.302] " in front.
            EXPECT_EQ(error.id, 302);
            // Id 302 is the library's code for a value of the wrong JSON type; the message tail
            // names the expected and actual kinds.
            EXPECT_TRUE(std::string(error.what()).ends_with(c.error)) << error.what();
        }
        break;
    }
    // A throw part-way, as in LateBadComponent after its first good component, must still leave no
    // trace in the target.
    EXPECT_EQ(target.type(), ShaderConstantType::Int2);
    EXPECT_EQ(componentsOf(target), (std::vector<double>{-7, 7}));
}

// Each row's name becomes the test's suffix, so the names must be unique and usable as
// identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, ShaderConstantJsonReadTest, testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShaderConstantJsonTest, WritesFloat4AsAFlatArrayAndReadsItBack) {
    json object;
    shaderConstantToJson(object, ShaderConstant(glm::vec4(1, 2, 3, 4)));
    // A vector is written as a flat list under its numeric code; float components come out with
    // ".0" in the dump.
    EXPECT_EQ(object.dump(), R"({"type":15,"value":[1.0,2.0,3.0,4.0]})");
    ShaderConstant back;
    shaderConstantFromJson(object, back);
    EXPECT_EQ(back.type(), ShaderConstantType::Float4);
    EXPECT_EQ(componentsOf(back), (std::vector<double>{1, 2, 3, 4}));
}

TEST(ShaderConstantJsonTest, WritesScalarsAsPlainValues) {
    json object;
    shaderConstantToJson(object, ShaderConstant(0.5f));
    // Single-component types write a bare value rather than a one-element list.
    EXPECT_EQ(object.dump(), R"({"type":12,"value":0.5})");
    shaderConstantToJson(object, ShaderConstant(true));
    EXPECT_EQ(object.dump(), R"({"type":0,"value":true})");
    shaderConstantToJson(object, ShaderConstant(int32_t(-3)));
    EXPECT_EQ(object.dump(), R"({"type":4,"value":-3})");
    shaderConstantToJson(object, ShaderConstant(uint32_t(4000000000u)));
    EXPECT_EQ(object.dump(), R"({"type":8,"value":4000000000})");
    // The uint is kept as an unsigned JSON number, so 4000000000 is not written negative or as a
    // float.
    EXPECT_TRUE(object["value"].is_number_unsigned());
}

TEST(ShaderConstantJsonTest, WritesAnyNonZeroBoolByteAsTrue) {
    ShaderConstant value(ShaderConstantType::Bool2);
    // Byte 1 is set to 0x80 rather than 1 to show the writer tests for non-zero, not for one.
    static_cast<unsigned char*>(value.data())[1] = 0x80;
    json object;
    shaderConstantToJson(object, value);
    EXPECT_EQ(object.dump(), R"({"type":1,"value":[false,true]})");
}

// Every component of every element of the whole array, flat and in storage order.
std::vector<double> allComponentsOf(const ShaderConstant& value) {
    // Each element is copied into a one-element constant so componentsOf, which reads only the
    // first element, can decode it.
    std::vector<double> all;
    const size_t elementSize = shaderConstantTypeSize(value.type());
    for (uint32_t i = 0; i < value.count(); ++i) {
        ShaderConstant element(value.type());
        // Element i starts at i x the type's byte size, e.g. the third int2 at byte 16.
        std::memcpy(element.data(), static_cast<const unsigned char*>(value.data()) + i * elementSize, elementSize);
        const std::vector<double> components = componentsOf(element);
        all.insert(all.end(), components.begin(), components.end());
    }
    return all;
}

struct ArrayCase {
    const char* name;
    ShaderConstantType type;
    uint32_t count;
    std::vector<double> components; // every element's, in storage order
    const char* text;               // the written form
};

void PrintTo(const ArrayCase& c, std::ostream* os) { *os << c.name; }

// Even a scalar type is written as one flat list once count exceeds one (Float2: two floats,
// [0.5,-2.0]), and elements follow each other in storage order.
const ArrayCase kArrayCases[] = {
    {"Int2x3", ShaderConstantType::Int2, 3, {1, 2, 3, 4, 5, 6}, R"({"type":5,"value":[1,2,3,4,5,6]})"},
    {"Float2", ShaderConstantType::Float, 2, {0.5, -2}, R"({"type":12,"value":[0.5,-2.0]})"},
    {"Float3x3", ShaderConstantType::Float3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9},
     R"({"type":14,"value":[1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,9.0]})"},
    {"Bool2x2", ShaderConstantType::Bool2, 2, {1, 0, 0, 1}, R"({"type":1,"value":[true,false,false,true]})"},
};

class ShaderConstantJsonArrayTest : public testing::TestWithParam<ArrayCase> {};

// Arrays of lights or of blur weights keep every element through a save.
TEST_P(ShaderConstantJsonArrayTest, WritesEveryElementAndReadsThemBack) {
    const ArrayCase& c = GetParam();
    ShaderConstant value(c.type, c.count);
    // Components per element, e.g. 6 / 3 = 2 for Int2x3; each row's component list must divide
    // evenly by its count.
    const size_t perElement = c.components.size() / c.count;
    const size_t elementSize = shaderConstantTypeSize(c.type);
    for (uint32_t i = 0; i < c.count; ++i) {
        json element = json::array();
        for (size_t k = 0; k < perElement; ++k) {
            element.push_back(c.components[i * perElement + k]);
        }
        // A bool type throws on a JSON number, so the components are turned into JSON booleans
        // first.
        if (c.type == ShaderConstantType::Bool2) {
            for (auto& component : element) {
                component = component.get<double>() != 0;
            }
        }
        ShaderConstant one;
        // Each element goes through the reader as a one-element constant, then its bytes land in
        // slot i of the array.
        shaderConstantFromJson(json{{"type", int(c.type)}, {"value", element}}, one);
        std::memcpy(static_cast<unsigned char*>(value.data()) + i * elementSize, one.data(), elementSize);
    }
    json object;
    shaderConstantToJson(object, value);
    EXPECT_EQ(object.dump(), c.text);
    ShaderConstant back;
    // Parsed from the dumped text so number kinds come back as a stored file would give them.
    shaderConstantFromJson(json::parse(object.dump()), back);
    EXPECT_EQ(back.type(), c.type);
    EXPECT_EQ(back.count(), c.count);
    EXPECT_EQ(allComponentsOf(back), c.components);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShaderConstantJsonArrayTest, testing::ValuesIn(kArrayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A list reads as the whole elements it holds; a partial last element is
// ignored, as extra components always were.
TEST(ShaderConstantJsonTest, ReadsAsManyElementsAsTheListHoldsWholly) {
    ShaderConstant back;
    // Eight components for a float3 are two whole elements of three, and the last two are dropped.
    shaderConstantFromJson(json::parse(R"({"type": 14, "value": [1, 2, 3, 4, 5, 6, 7, 8]})"), back);
    EXPECT_EQ(back.count(), 2u);
    EXPECT_EQ(allComponentsOf(back), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    // Two components are less than one element, yet one element is still read and zero-filled to
    // {1, 2, 0}, and the count drops from two to one.
    shaderConstantFromJson(json::parse(R"({"type": 14, "value": [1, 2]})"), back);
    EXPECT_EQ(back.count(), 1u);
    EXPECT_EQ(allComponentsOf(back), (std::vector<double>{1, 2, 0}));
}

TEST(ShaderConstantJsonTest, EmptyValueWritesOnlyItsType) {
    json object;
    shaderConstantToJson(object, ShaderConstant());
    // An empty value writes code 39 with no "value" key; reading that back meets the missing-value
    // rule, so the sentinel survives.
    EXPECT_EQ(object.dump(), R"({"type":39})");
    ShaderConstant target = sentinel();
    shaderConstantFromJson(object, target);
    EXPECT_EQ(target.type(), ShaderConstantType::Int2);
}

TEST(ShaderConstantJsonTest, EveryTypeRoundTrips) {
    // Each named code gets a distinct component per index, so a swapped or dropped component
    // shows.
    for (unsigned code = 0; code < kShaderConstantTypeCount; ++code) {
        const auto type = ShaderConstantType(code);
        SCOPED_TRACE(hlslTypeName(type));
        ShaderConstant value(type);
        const ShaderConstantTypeInfo& info = *shaderConstantTypeInfo(type);
        const size_t count = size_t(info.rows) * info.columns;
        auto* bytes = static_cast<unsigned char*>(value.data());
        for (size_t i = 0; i < count; ++i) {
            switch (info.component) {
            // Bools alternate the bytes 0 and 1, the only bytes that come back unchanged through
            // false and true.
            case ShaderConstantComponent::Bool: bytes[i] = i % 2; break;
            case ShaderConstantComponent::Int: {
                const int32_t v = -int32_t(i) * 1000;
                std::memcpy(bytes + 4 * i, &v, 4);
                break;
            }
            case ShaderConstantComponent::Uint: {
                // Values just below 2^32 check that uints above the int32 range keep their
                // unsigned form through text.
                const uint32_t v = 0xfffffff0u + uint32_t(i);
                std::memcpy(bytes + 4 * i, &v, 4);
                break;
            }
            case ShaderConstantComponent::Float: {
                const float v = 0.1f * float(i) - 1.0f;
                std::memcpy(bytes + 4 * i, &v, 4);
                break;
            }
            case ShaderConstantComponent::Double: {
                // The 1e-12 offset needs full double precision, so a value narrowed to float on
                // the way would not compare equal.
                const double v = 0.1 * double(i) + 1e-12;
                std::memcpy(bytes + 8 * i, &v, 8);
                break;
            }
            }
        }
        json object;
        shaderConstantToJson(object, value);
        // Only types with one component write a bare value; every other type writes a list.
        EXPECT_EQ(object["value"].is_array(), count > 1);
        // Through text, as a workspace file stores it.
        ShaderConstant back;
        shaderConstantFromJson(json::parse(object.dump()), back);
        EXPECT_EQ(back.type(), type);
        EXPECT_EQ(componentsOf(back), componentsOf(value));
    }
}

TEST(ShaderConstantJsonTest, VectorReadersKeepComponentsTheJsonDoesNotSupply) {
    glm::vec3 position(9, 9, 9);
    // Two entries change x and y only; z keeps its 9.
    vec3FromJson(json::parse("[1, 2]"), position);
    EXPECT_EQ(position, glm::vec3(1, 2, 9));
    // Entries past the third are ignored.
    vec3FromJson(json::parse("[4, 5, 6, 7]"), position);
    EXPECT_EQ(position, glm::vec3(4, 5, 6));

    glm::vec4 colour(0.5f);
    // An object is read in its keys' sorted order, a, b, g, r, not by key name, so colour becomes
    // (4, 3, 2, 1).
    vec4FromJson(json::parse(R"({"b": 3, "a": 4, "g": 2, "r": 1})"), colour);
    EXPECT_EQ(colour, glm::vec4(4, 3, 2, 1));
    // A null json leaves every component as it was.
    vec4FromJson(json(), colour);
    EXPECT_EQ(colour, glm::vec4(4, 3, 2, 1));
    // A boolean counts as one number: true sets the first component to 1 and leaves the rest.
    vec4FromJson(json(true), colour);
    EXPECT_EQ(colour, glm::vec4(1, 3, 2, 1));

    // The third entry is text; the check after the throw shows the two zeros before it were not
    // stored either.
    EXPECT_THROW(vec4FromJson(json::parse(R"([0, 0, "x"])"), colour), json::type_error);
    EXPECT_EQ(colour, glm::vec4(1, 3, 2, 1));
}

TEST(ShaderConstantJsonTest, Vec4WriterAppendsToArraysAndNull) {
    json value;
    // Writing to a null json turns it into a list of four.
    vec4ToJson(value, glm::vec4(1, 2, 3, 0.5f));
    EXPECT_EQ(value.dump(), "[1.0,2.0,3.0,0.5]");
    vec4ToJson(value, glm::vec4(0));
    // A second write appends to the list, giving 8 entries rather than replacing the first four.
    EXPECT_EQ(value.size(), 8u);

    json object = json::object();
    try {
        vec4ToJson(object, glm::vec4(1));
        ADD_FAILURE() << "no type error";
    } catch (const json::type_error& error) {
        EXPECT_TRUE(std::string(error.what()).ends_with("cannot use emplace_back() with object")) << error.what();
    }
    // The write into an object throws from emplace_back before anything is added, so the object
    // stays empty.
    EXPECT_TRUE(object.empty());
}

} // namespace
