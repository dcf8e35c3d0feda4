// Refusals the compiler decides only once the program's values are followed
// or its registers assigned, said at the user's construct: its file, line
// and column, in each place the construct may stand.
//
// - An integer division or remainder by a value known to be zero (a
//   static's initial value, a local, a parameter given 0) is refused at
//   its operator: in the entry point, in a function it calls, in a nested
//   expression, in an included file, and written through a macro (at the
//   macro's use, its line's text being all the user wrote there).
// - A structure given a register of one object class and read through a
//   member of another is refused where the program reads that member: in
//   the entry point, in a function, in a nested expression, an element of
//   an array of structures, in an included file, through a macro.
// - Two members of a cbuffer placed by packoffset over the same register
//   (or two globals given the same register), one of them read, are refused
//   at the later one's register: in the program, in an included file,
//   through a macro.
// - Two outputs of one register (parameters, structures, arrays of
//   structures, a matrix whose registers reach the next one's), or two
//   inputs of one register in different layouts, are refused at the later
//   parameter.
// - An array of textures or samplers indexed by a value known only at run
//   time (X3512), through a local copy of it, declared with its value or
//   assigned: at the index.
// A marker in a row's text stands where the message points: `@` is made
// the operator of a division (`/`, then `%`) or removed, `$` removed.

#include "platform/d3d11/tests/ShaderTestUtil.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace d3d11gl::test::refusal_places {

namespace fs = std::filesystem;

struct Row {
    const char* name;
    const char* main;     // the stage, entry point main
    const char* included; // the text of "part.hlsli", which main includes; empty: none
    const char* message;  // a part of the message
    const char* target = "ps_5_0";
};

// {file name, line, column} of the marker in `text`; the text without it.
std::string placeOf(const std::string& file, const std::string& text)
{
    const size_t at = text.find_first_of("@$");
    if (at == std::string::npos)
        return {};
    const size_t lineStart = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    const long line = 1 + std::count(text.begin(), text.begin() + long(at), '\n');
    return file + "(" + std::to_string(line) + "," + std::to_string(at - lineStart + 1) + "): error";
}

class RefusalPlacesTest : public ::testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite()
    {
        dir = fs::temp_directory_path() / ("d3d11-refusal-places-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    static fs::path dir;
};
fs::path RefusalPlacesTest::dir;

TEST_P(RefusalPlacesTest, NamesTheConstructAtItsLine)
{
    const Row& row = GetParam();
    const std::string mainName = (dir / "stage.hlsl").string(), partName = (dir / "part.hlsli").string();
    for (const char* op : {"/", "%"}) {
        const bool division = std::string(row.message) == "division by zero";
        if (!division && *op == '%')
            continue;
        const std::string marker = division ? op : "";
        const std::string main = row.main, part = row.included;
        const std::string expected = !placeOf(mainName, main).empty() ? placeOf(mainName, main) : placeOf(partName, part);
        {
            std::ofstream out(dir / "part.hlsli");
            out << replaced(replaced(part, "@", marker), "$", "");
        }
        const std::string source = replaced(replaced(main, "@", marker), "$", "");
        Compiled c = compileHlsl(source, "main", row.target, mainName.c_str(), nullptr, 0);
        EXPECT_TRUE(FAILED(c.result)) << source;
        EXPECT_EQ(c.messages.rfind(expected, 0), 0u) << source << "\n" << part << "\nwanted " << expected << "\n"
                                                  << c.messages;
        EXPECT_NE(c.messages.find(row.message), std::string::npos) << source << c.messages;
    }
}

const char* const structureRefused = "a structure given a register of class t needs one of class s";
const char* const runtimeIndexRefused = "error X3512: sampler array index must be a literal expression";

const Row rows[] = {
    {"DivisionByStaticInEntry", "static int z;\nfloat4 main() : sv_target\n{\n    return 1 @ z;\n}\n", "",
        "division by zero"},
    {"DivisionByLocal", "float4 main() : sv_target\n{\n    int y = 0;\n    int x = 7;\n    return x @ y;\n}\n", "",
        "division by zero"},
    {"DivisionByParameter",
        "int divide(int n, int d)\n{\n    return n @ d;\n}\nfloat4 main() : sv_target\n{\n    return divide(5, 0);\n}\n",
        "", "division by zero"},
    {"DivisionInFunctionByStatic",
        "static uint z;\nuint divide(uint n) { return 2 + n @ z; }\nfloat4 main() : sv_target { return divide(3); }\n", "",
        "division by zero"},
    {"DivisionNested",
        "static int z;\nint w;\nfloat4 main() : sv_target\n{\n    return float4(1, (2 + (w * 3 + (1 @ z))) * 2, 0, 1);\n}\n",
        "", "division by zero"},
    {"DivisionOfVectors", "static int2 z = int2(1, 0);\nfloat4 main() : sv_target\n{\n    return (int2(4, 4) @ z).x;\n}\n",
        "", "division by zero"},
    {"DivisionInIncludedFile", "#include \"part.hlsli\"\nfloat4 main() : sv_target\n{\n    return divide(3);\n}\n",
        "// divided\nstatic int z;\nint divide(int n)\n{\n    return n @ z;\n}\n", "division by zero"},
    {"DivisionThroughMacro",
        "#define DIVIDE(a, b) ((a) / (b)) + ((a) % (b))\nstatic int z;\nfloat4 main() : sv_target\n{\n    int x = 2;\n"
        "    return $DIVIDE(x, z);\n}\n",
        "", "division by zero"},
    {"StructureReadInEntry",
        "struct S { Texture2D t; SamplerState s; };\nS foo : register(t1);\nfloat4 main() : sv_target\n{\n"
        "    return foo.t.Sample(@foo.s, float2(0, 0));\n}\n",
        "", structureRefused},
    {"StructureReadInFunction",
        "struct S { Texture2D t; SamplerState s; };\nS foo : register(t1);\nTexture2D other;\n"
        "float4 read(float2 uv)\n{\n    return other.Sample(@foo.s, uv);\n}\n"
        "float4 main() : sv_target { return read(float2(0, 0)); }\n",
        "", structureRefused},
    {"StructureReadNested",
        "struct S { Texture2D t; SamplerState s; };\nS foo : register(t1);\nfloat4 main() : sv_target\n{\n"
        "    return 2 * (1 + foo.t.Load(int3(0, 0, 0)) * foo.t.Sample(@foo.s, float2(0, 0)));\n}\n",
        "", structureRefused},
    {"StructureArrayElement",
        "struct S { Texture2D t; SamplerState s; };\nS foo[2] : register(t1);\nfloat4 main() : sv_target\n{\n"
        "    return foo[0].t.Load(int3(0, 0, 0)) + foo[1].t.Sample(@foo[1].s, float2(0, 0));\n}\n",
        "", structureRefused},
    {"StructureInIncludedFile", "#include \"part.hlsli\"\nfloat4 main() : sv_target { return read(); }\n",
        "struct S { Texture2D t; SamplerState s; };\nS foo : register(t1);\n"
        "float4 read()\n{\n    return foo.t.Sample(@foo.s, float2(0, 0));\n}\n",
        structureRefused},
    {"StructureThroughMacro",
        "#define SAMPLED(o) o.t.Sample(o.s, float2(0, 0))\nstruct S { Texture2D t; SamplerState s; };\n"
        "S foo : register(t1);\nfloat4 main() : sv_target\n{\n    return $SAMPLED(foo);\n}\n",
        "", structureRefused},
    {"PackOffsetsOverlap",
        "cbuffer buffer\n{\n    float c : packoffset(c0);\n    float4 a[2] : packoffset(c1);\n"
        "    float4 b[2] : packoffset(@c2);\n}\nfloat4 main() : sv_target\n{\n    return float4(c, a[1].x, b[0].x, b[1].x);\n}\n",
        "", "packoffset of 'b' overlaps 'a'"},
    {"PackOffsetsOverlapUnreadFirst",
        "cbuffer buffer\n{\n    float4 a[2] : packoffset(c1);\n    float4 b : packoffset(@c2);\n}\n"
        "float4 main() : sv_target\n{\n    return b;\n}\n",
        "", "packoffset of 'b' overlaps 'a'"},
    {"PackOffsetsOverlapInIncludedFile", "#include \"part.hlsli\"\nfloat4 main() : sv_target { return a[1] + b; }\n",
        "cbuffer buffer\n{\n    float4 a[2] : packoffset(c1);\n    float4 b : packoffset(@c2);\n}\n",
        "packoffset of 'b' overlaps 'a'"},
    {"PackOffsetsOverlapThroughMacro",
        "#define AT(n) packoffset(c##n)\ncbuffer buffer\n{\n    float4 a[2] : AT(1);\n    float4 b : $AT(2);\n}\n"
        "float4 main() : sv_target\n{\n    return a[1] + b;\n}\n",
        "", "packoffset of 'b' overlaps 'a'"},
    {"GlobalRegistersOverlap",
        "float4 a : register(c0);\nfloat4 b : register(@c0);\nfloat4 main() : sv_target\n{\n    return a + b;\n}\n", "",
        "overlapping register semantics"},
    {"OutputSemanticTwice",
        "void main(float4 pos : position, out float2 a : sem0, out float2 @b : SEM, out float4 out_pos : sv_position)\n"
        "{\n    a = float2(1, 2);\n    b = float2(3, 4);\n    out_pos = pos;\n}\n",
        "", "is given to more than one output", "vs_5_0"},
    {"OutputSemanticOfTwoStructures",
        "struct apple\n{\n    float2 f : SEMANTIC;\n};\n"
        "void main(float4 pos : position, out apple a, out apple @b, out float4 out_pos : sv_position)\n"
        "{\n    a.f = float2(1, 2);\n    b.f = float2(3, 4);\n    out_pos = pos;\n}\n",
        "", "is given to more than one output", "vs_5_0"},
    {"OutputSemanticOfAnArrayOfStructures",
        "struct apple\n{\n    float2 tex : TEXCOORD0;\n};\n"
        "void main(float4 pos : position, out apple @apls[2], out float4 out_pos : sv_position)\n"
        "{\n    apls[0].tex = float2(1, 2);\n    apls[1].tex = float2(3, 4);\n    out_pos = pos;\n}\n",
        "", "is given to more than one output", "vs_5_0"},
    {"TargetMatrixReachesTheNext",
        "void main(out float1x2 x : sv_target0, out float1x2 @y : sv_target1)\n"
        "{\n    x = float2(1.0, 2.0);\n    y = float2(5.0, 6.0);\n}\n",
        "", "is given to more than one output"},
    {"InputSemanticOfTwoLayouts",
        "float4 main(in float2 a : TEXCOORD0, in float3 @b : TEXCOORD0) : sv_target\n{\n    return 0.0;\n}\n", "",
        "is given to inputs of different layouts"},
    {"InputSemanticInIncludedFile", "#include \"part.hlsli\"\n",
        "float4 main(in float2 a : TEXCOORD0,\n           in int2 @b : TEXCOORD0) : sv_target\n{\n    return 0.0;\n}\n",
        "is given to inputs of different layouts"},
    {"RuntimeIndexOfALocalCopyOfTextures",
        "Texture2D g[4];\nSamplerState s;\nint k;\nfloat4 main() : sv_target\n{\n    Texture2D l[4] = g;\n"
        "    return l[$k].Sample(s, float2(0, 0));\n}\n",
        "", runtimeIndexRefused},
    {"RuntimeIndexOfATextureArrayAssignedToALocal",
        "Texture2D g[4];\nSamplerState s;\nint k;\nfloat4 main() : sv_target\n{\n    Texture2D l[4];\n    l = g;\n"
        "    return 2 * l[$k + 1].Load(int3(0, 0, 0));\n}\n",
        "", runtimeIndexRefused},
    {"RuntimeIndexOfALocalCopyOfSamplers",
        "Texture2D t;\nSamplerState g[4];\nint k;\nfloat4 main() : sv_target\n{\n    SamplerState l[4] = g;\n"
        "    return t.Sample(l[$k], float2(0, 0));\n}\n",
        "", runtimeIndexRefused},
    {"RuntimeIndexOfTexturesInIncludedFile", "#include \"part.hlsli\"\nfloat4 main() : sv_target { return read(); }\n",
        "Texture2D g[4];\nint k;\nfloat4 read()\n{\n    Texture2D l[4] = g;\n    return l[$k].Load(int3(0, 0, 0));\n}\n",
        runtimeIndexRefused},
};

INSTANTIATE_TEST_SUITE_P(Constructs, RefusalPlacesTest, ::testing::ValuesIn(rows),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace d3d11gl::test::refusal_places
