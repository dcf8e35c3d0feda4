/*
 * Checks the scene-global table, the constant store created from it and the GLSL and HLSL
 * declaration texts generated from it against the fixed expected list in kGlobals. Tests read the
 * table through sceneGlobalTable and index it by row, so kGlobals must stay in the same order as
 * the SceneGlobal rows. The store tests check that a hash lookup and the row-indexed findGlobal
 * reach the same slot. The text tests split each generated text at newlines and compare line i
 * with table row i, and the last test checks that each text is built once and then returned by the
 * same reference.
 */
#include "vandril/render/SceneGlobals.h"

#include "vandril/core/Hash.h"

#include "ShaderConstantBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using constant_test::isZero;

// One expected table row: its index, the global's name, the type enumerator compared as a plain
// int, and the spelling hlslTypeName must give for that type.
struct GlobalRow {
    size_t row;
    const char* name;
    int type;
    const char* hlslType;
};

// Each entry's row equals its array index; the table test reads the real table at that row, so a
// reordered or missing entry shows up as a name mismatch.
const GlobalRow kGlobals[] = {
    {0, "gObjectToWorld", 27, "float3x4"},
    {1, "gObjectToView", 27, "float3x4"},
    {2, "gObjectToClip", 28, "float4x4"},
    {3, "gWorldToView", 27, "float3x4"},
    {4, "gWorldToClip", 28, "float4x4"},
    {5, "gViewToClip", 28, "float4x4"},
    {6, "gClipToView", 28, "float4x4"},
    {7, "gClipToWorld", 28, "float4x4"},
    {8, "gClipToObject", 28, "float4x4"},
    {9, "gViewToWorld", 27, "float3x4"},
    {10, "gViewToObject", 27, "float3x4"},
    {11, "gWorldToObject", 27, "float3x4"},
    {12, "gObjectToWorldNormalMat", 24, "float3x3"},
    {13, "gWorldToViewNormalMat", 24, "float3x3"},
    {14, "gObjectToViewNormalMat", 24, "float3x3"},
    {15, "gTime", 12, "float"},
    {16, "gFrameDelta", 12, "float"},
    {17, "gMousePosition", 13, "float2"},
    {18, "gRandomU", 11, "uint4"},
    {19, "gRandomI", 7, "int4"},
    {20, "gRandomF", 15, "float4"},
    {21, "gRandomUnorm", 15, "float4"},
    {22, "gRandomSnorm", 15, "float4"},
    {23, "gScreenSize", 13, "float2"},
};

// Cuts text at each '\n' and drops the newline. Anything after the last newline is dropped and
// counted as a failed expectation, so "a\nb" gives {"a"} plus a failure, while "a\nb\n" gives
// {"a","b"}.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(start, text.size()) << "the text ends with a newline";
    return lines;
}

// The size is asserted first because the loop indexes the table by each expected row; the two
// checks after the loop tie SceneGlobal::Time and SceneGlobal::ScreenSize to rows 15 and 23.
TEST(SceneGlobalsTest, TableHoldsEveryGlobalInRowOrder) {
    const auto table = sceneGlobalTable();
    ASSERT_EQ(std::size(kGlobals), table.size());
    for (const GlobalRow& expected : kGlobals) {
        const SceneGlobalInfo& global = table[expected.row];
        EXPECT_EQ(global.name.characters(), expected.name);
        EXPECT_EQ(int(global.type), expected.type) << expected.name;
        EXPECT_STREQ(hlslTypeName(global.type), expected.hlslType);
        // Both generated texts append this description after the declaration, so an empty one
        // would leave a bare comment marker.
        EXPECT_FALSE(global.description.characters().empty());
    }
    EXPECT_EQ(table[size_t(SceneGlobal::Time)].name.characters(), "gTime");
    EXPECT_EQ(table[size_t(SceneGlobal::ScreenSize)].name.characters(), "gScreenSize");
}

// Iteration order must be non-decreasing by hash, each key must equal its own name's hash, and
// each value must be a single zeroed element of the row's type.
TEST(SceneGlobalsTest, NewStoreHoldsZeroValuesInAscendingHashOrder) {
    const ShaderGlobalStore store = createShaderGlobalStore();
    ASSERT_EQ(store.size(), kSceneGlobalCount);
    // Starting at 0 lets the first entry pass with any hash.
    uint64_t previous = 0;
    for (const auto& entry : store) {
        EXPECT_LE(previous, entry.hash);
        previous = entry.hash;
        EXPECT_EQ(entry.hash, entry.value.name.hash());
        EXPECT_EQ(entry.value.value.count(), 1u);
        EXPECT_TRUE(isZero(entry.value.value));
    }
    for (const GlobalRow& expected : kGlobals) {
        // Looking up by the hash of the plain name also proves that the store key is the
        // HashedString hash of that name.
        const NamedShaderConstant* entry = store.find(HashedString(std::string_view(expected.name)).hash());
        ASSERT_NE(entry, nullptr) << expected.name;
        EXPECT_EQ(entry->name.characters(), expected.name);
        EXPECT_EQ(int(entry->value.type()), expected.type) << expected.name;
    }
}

// findGlobal accepts a row number or a SceneGlobal and returns that row's value slot inside the
// store; a row past the end or an empty store gives null.
TEST(SceneGlobalsTest, FindGlobalGivesTheSlotOfARow) {
    ShaderGlobalStore store = createShaderGlobalStore();
    ShaderConstant* time = store.findGlobal(15);
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->type(), ShaderConstantType::Float);
    *time = 3.0f;
    EXPECT_EQ(*static_cast<const float*>(store.find(hashString("gTime"))->value.data()), 3.0f);

    ShaderConstant* random = store.findGlobal(SceneGlobal::RandomI);
    ASSERT_NE(random, nullptr);
    EXPECT_STREQ(hlslTypeName(random->type()), "int4");

    // kSceneGlobalCount is one past the last row: there are 24 rows, numbered 0 to 23.
    EXPECT_EQ(store.findGlobal(kSceneGlobalCount), nullptr);
    ShaderGlobalStore empty;
    EXPECT_EQ(empty.findGlobal(SceneGlobal::Time), nullptr);
}

// The GLSL text has no header. Every line is "type name;\t//description", using glslTypeName for
// the row of the same index; the spelled-out lines pin the exact first line, row 19 and the last
// line.
TEST(SceneGlobalsTest, GlslTextDeclaresEveryGlobalWithoutHeader) {
    const std::vector<std::string> lines = splitLines(buildGlslVariablesText());
    ASSERT_EQ(lines.size(), kSceneGlobalCount);
    EXPECT_EQ(lines.front(), "mat4x3 gObjectToWorld;\t//Applies the scene objects scale, rotation, and "
                             "translation. This positions the object in the world.");
    EXPECT_EQ(lines[19], "ivec4 gRandomI;\t//Random 32 bit integer values (-2,147,483,648 to 2,147,483,647). "
                         "Each component is a different random number. These numbers are randomized for each "
                         "draw call.");
    EXPECT_EQ(lines.back(), "vec2 gScreenSize;\t//Rendering screen size in pixels.");
    const auto table = sceneGlobalTable();
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string expected = std::string(glslTypeName(table[i].type)) + " " +
                                     std::string(table[i].name.characters()) + ";\t//" +
                                     std::string(table[i].description.characters());
        EXPECT_EQ(lines[i], expected);
    }
}

// After the fixed note and a blank line, each HLSL line must begin with the HLSL type, the name
// and ";\t//", with row 5 checked in full.
TEST(SceneGlobalsTest, HlslTextStartsWithTheMatrixNoteThenDeclaresEveryGlobal) {
    const std::string& text = buildHlslVariablesText();
    const std::string header =
        "// HLSL matrices are notated as row x column. trelvin assumes column major packing.\n\n";
    // compare returns 0 only when the first header.size() characters equal the header.
    ASSERT_EQ(text.compare(0, header.size(), header), 0);
    const std::vector<std::string> lines = splitLines(text.substr(header.size()));
    ASSERT_EQ(lines.size(), kSceneGlobalCount);
    for (const GlobalRow& expected : kGlobals) {
        // rfind with start position 0 can only match at position 0, so it returns 0 exactly when
        // the line begins with the prefix.
        EXPECT_EQ(lines[expected.row].rfind(std::string(expected.hlslType) + " " + expected.name + ";\t//", 0), 0u)
            << lines[expected.row];
    }
    EXPECT_EQ(lines[5], "float4x4 gViewToClip;\t//Transforms a position that is relavent to the camera to its "
                        "final screen position.");
}

// Repeated calls must give the same address, and the GLSL and HLSL texts must be two distinct
// strings.
TEST(SceneGlobalsTest, TextsAreBuiltOnceAndReturnedAgain) {
    EXPECT_EQ(&buildHlslVariablesText(), &buildHlslVariablesText());
    EXPECT_EQ(&buildGlslVariablesText(), &buildGlslVariablesText());
    EXPECT_NE(&buildGlslVariablesText(), &buildHlslVariablesText());
}

} // namespace
