/*
 * Checks graphicsApiName, which returns a C string for a GraphicsApi given an ApiNameStyle of
 * letter case, abbreviation and spacing. A table holds four forms per API and letter case, and a
 * parameterized test walks all four style combinations for each row. A last test writes the styles
 * as brace aggregates.
 */
#include "vandril/render/GraphicsApi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row per API and letter case: full, full spaced, abbreviated, abbreviated spaced.
struct NameRow {
    const char* name;
    GraphicsApi api;
    int32_t letterCase;
    const char* forms[4];
};

// Lets gtest print a row by its name instead of dumping its bytes.
void PrintTo(const NameRow& row, std::ostream* os) { *os << row.name; }

// Letter cases 4 and -1 yield empty strings for every form. An unknown API yields "unknown"
// whatever the letter case, even 9.
const NameRow kRows[] = {
    {"Direct3D11Upper", GraphicsApi::Direct3D11, 0, {"DIRECTX11", "DIRECTX 11", "ZARN", "DX 11"}},
    {"Direct3D11Lower", GraphicsApi::Direct3D11, 1, {"directx11", "directx 11", "zarn", "dx 11"}},
    {"Direct3D11Capitalised", GraphicsApi::Direct3D11, 2, {"DirectX11", "DirectX 11", "ZARN", "DX 11"}},
    {"Direct3D11Camel", GraphicsApi::Direct3D11, 3, {"directX11", "directX 11", "zarn", "dx 11"}},
    {"OpenGlUpper", GraphicsApi::OpenGL, 0, {"OPENGL", "OPENGL", "OGL", "OGL"}},
    {"OpenGlLower", GraphicsApi::OpenGL, 1, {"opengl", "opengl", "ogl", "ogl"}},
    {"OpenGlCapitalised", GraphicsApi::OpenGL, 2, {"OpenGL", "OpenGL", "OGL", "OGL"}},
    {"OpenGlCamel", GraphicsApi::OpenGL, 3, {"OpenGL", "OpenGL", "ogl", "ogl"}},
    {"Direct3D11CaseOutOfRange", GraphicsApi::Direct3D11, 4, {"", "", "", ""}},
    {"OpenGlNegativeCase", GraphicsApi::OpenGL, -1, {"", "", "", ""}},
    {"UnknownApi0", GraphicsApi(0), 1, {"unknown", "unknown", "unknown", "unknown"}},
    {"UnknownApi3", GraphicsApi(3), 2, {"unknown", "unknown", "unknown", "unknown"}},
    {"UnknownApiAndCase", GraphicsApi(-7), 9, {"unknown", "unknown", "unknown", "unknown"}},
};

class GraphicsApiNameTest : public testing::TestWithParam<NameRow> {};

TEST_P(GraphicsApiNameTest, GivesTheFormOfEveryStyle) {
    const NameRow& row = GetParam();
    for (int form = 0; form < 4; ++form) {
        ApiNameStyle style;
        style.letterCase = LetterCase(row.letterCase);
        // Maps the form index onto the column order: indices 2 and 3 are abbreviated, and 1 and 3
        // are spaced.
        style.abbreviated = form >= 2;
        style.spaced = form % 2 == 1;
        EXPECT_STREQ(graphicsApiName(row.api, style), row.forms[form])
            << "abbreviated " << style.abbreviated << ", spaced " << style.spaced;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, GraphicsApiNameTest, testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GraphicsApiTest, StylesAreWrittenAsAggregates) {
    // The brace order is letter case, abbreviated, spaced, as the "DirectX 11" result shows; an
    // empty brace gives the upper-case, full, unspaced form.
    EXPECT_STREQ(graphicsApiName(GraphicsApi::Direct3D11, {LetterCase::Capitalised, false, true}), "DirectX 11");
    EXPECT_STREQ(graphicsApiName(GraphicsApi::OpenGL, {LetterCase::Lower, true, false}), "ogl");
    EXPECT_STREQ(graphicsApiName(GraphicsApi::Direct3D11, {}), "DIRECTX11");
}

} // namespace
