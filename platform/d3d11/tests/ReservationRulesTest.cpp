// The reservations of registers that Direct3D's compiler refuses, as tables:
// - the 14 constant buffer slots of a stage (b0 to b13): every cbuffer with
//   a register reserves its slot, read or not; a `b` register with letters
//   after its number reserves none it can bind; the buffers read without a
//   register ($Globals, $Params of the entry point's uniform parameters, a
//   cbuffer declared without one) take the free slots;
// - two registers of one class given for one profile (`register(vs, t1) :
//   register(vs, t2)`), whichever profile the stage is compiled for; the
//   same register given twice, or registers for different profiles, stand;
// - a structure that holds objects of several register classes and is given
//   a register of one class is given one of every class whose members the
//   program reads (a texture's t, a sampler's s), a structure and an array
//   of them alike; a register for another profile gives the stage none.
// A refusal of a slot is X4567 (given without a line: the slots are counted
// after the stage is compiled), of a register error X3530 at the
// declaration's line.
#include "platform/d3d11/tests/ShaderTestUtil.h"

#include <gtest/gtest.h>

#include <string>

using namespace d3d11gl::test;

namespace reservation_rules_test {

// `count` cbuffers with registers b0..b<count-1>, the last of them unread
// when `lastUnread`; a read global when `global`; a read uniform parameter
// of the entry point when `parameter`; `unregistered` read cbuffers without
// a register.
std::string slotsProgram(int count, bool lastUnread, bool global, bool parameter, int unregistered)
{
    std::string source;
    std::string read = "1";
    for (int i = 0; i < count; ++i) {
        source += "cbuffer r" + std::to_string(i) + " : register(b" + std::to_string(i) + ") { float v" + std::to_string(i)
            + "; };\n";
        if (!(lastUnread && i == count - 1))
            read += " * v" + std::to_string(i);
    }
    for (int i = 0; i < unregistered; ++i) {
        source += "cbuffer n" + std::to_string(i) + " { float w" + std::to_string(i) + "; };\n";
        read += " * w" + std::to_string(i);
    }
    if (global) {
        source += "float glob;\n";
        read += " * glob";
    }
    source += std::string("float4 main(") + (parameter ? "uniform float param" : "") + ") : sv_target\n{\n";
    if (parameter)
        read += " * param";
    return source + "    return " + read + ";\n}\n";
}

TEST(ReservationRulesTest, ConstantBufferSlotsTable)
{
    for (int count : {0, 1, 12, 13, 14}) {
        for (bool lastUnread : {false, true}) {
            for (bool global : {false, true}) {
                for (bool parameter : {false, true}) {
                    for (int unregistered : {0, 1}) {
                        if (lastUnread && count == 0)
                            continue;
                        const int needed = count + (global ? 1 : 0) + (parameter ? 1 : 0) + unregistered;
                        const bool refused = needed > 14;
                        const std::string source = slotsProgram(count, lastUnread, global, parameter, unregistered);
                        Compiled c = compileHlsl(source, "main", "ps_5_0", "s.hlsl", nullptr, 0);
                        const std::string what = std::to_string(count) + " registered" + (lastUnread ? " (last unread)" : "")
                            + (global ? ", a global" : "") + (parameter ? ", a uniform parameter" : "") + ", "
                            + std::to_string(unregistered) + " unregistered";
                        if (refused) {
                            EXPECT_TRUE(FAILED(c.result)) << what;
                            EXPECT_NE(c.messages.find("X4567: maximum cbuffer exceeded"), std::string::npos)
                                << what << ": " << c.messages;
                        } else {
                            EXPECT_TRUE(SUCCEEDED(c.result)) << what << ": " << c.messages;
                        }
                    }
                }
            }
        }
    }
}

TEST(ReservationRulesTest, ConstantBufferRegisterTable)
{
    struct Row {
        const char* reg;
        bool read;
        bool refused;
    };
    const Row rows[] = {
        {"b0", true, false},
        {"b13", true, false},
        {"b13", false, false},
        {"b14", true, true},
        {"b14", false, true},
        {"b0manymanyletters", true, true},
        {"b0manymanyletters", false, true},
    };
    for (const Row& row : rows) {
        const std::string source = std::string("cbuffer buf : register(") + row.reg + ")\n{\n    float a;\n}\n"
            + "float4 main() : sv_target\n{\n    return " + (row.read ? "a" : "0") + ";\n}\n";
        Compiled c = compileHlsl(source, "main", "ps_5_0", "s.hlsl", nullptr, 0);
        if (row.refused) {
            EXPECT_TRUE(FAILED(c.result)) << row.reg;
            EXPECT_NE(c.messages.find("X4567: maximum cbuffer exceeded"), std::string::npos)
                << row.reg << ": " << c.messages;
        } else {
            EXPECT_TRUE(SUCCEEDED(c.result)) << row.reg << ": " << c.messages;
        }
    }
}

// Two registers of one declaration, for profiles of every kind: none, the
// stage's, the target's, another stage's, another target's.
TEST(ReservationRulesTest, RegistersForOneProfileTable)
{
    struct Row {
        const char* first;
        const char* second;
        bool refused;
    };
    const Row rows[] = {
        {"vs_4_0, t1", "vs_4_0, t2", true},
        {"vs, t1", "vs, t2", true},
        {"ps, t1", "ps, t2", true},
        {"ps_5_0, t1", "ps_5_0, t2", true},
        {"vs, t1", "vs, t1", false},
        {"ps, t1", "ps, t1", false},
        {"vs_4_0, t1", "vs_4_1, t2", false},
        {"vs, t1", "ps, t2", false},
        {"ps_4_0, t1", "ps, t2", false},
        {"ps, t1", "ps_5_0, t2", true},
    };
    for (const Row& row : rows) {
        const std::string source = std::string("Texture2D tex1 : register(") + row.first + ") : register(" + row.second
            + ");\nfloat4 main() : sv_target\n{\n    return tex1.Load(int3(0, 0, 0));\n}\n";
        Compiled c = compileHlsl(source, "main", "ps_5_0", "s.hlsl", nullptr, 0);
        const std::string what = std::string(row.first) + " / " + row.second;
        if (row.refused) {
            EXPECT_TRUE(FAILED(c.result)) << what;
            EXPECT_NE(c.messages.find("s.hlsl(1,"), std::string::npos) << what << ": " << c.messages;
            EXPECT_NE(c.messages.find("error X3530: conflicting register semantics"), std::string::npos)
                << what << ": " << c.messages;
        } else {
            EXPECT_TRUE(SUCCEEDED(c.result)) << what << ": " << c.messages;
        }
    }
}

// A structure of a texture and a sampler (an array of two of them too),
// given registers of neither class, of one, of both, and for another
// profile, and read through its texture, its sampler, or both.
TEST(ReservationRulesTest, StructureRegisterClassesTable)
{
    struct Registers {
        const char* text;
        bool t;
        bool s;
    };
    const Registers givens[] = {
        {"", false, false},
        {" : register(t1)", true, false},
        {" : register(s1)", false, true},
        {" : register(t1) : register(s1)", true, true},
        {" : register(s1) : register(t1)", true, true},
        {" : register(ps, t1)", true, false},
        {" : register(vs, s1) : register(t1)", true, false},
        {" : register(vs, t1)", false, false},
    };
    struct Read {
        const char* value; // F for the structure read
        bool t;
        bool s;
    };
    const Read reads[] = {
        {"F.tex.Load(int3(0, 0, 0))", true, false},
        {"F.tex.Sample(F.sam, float2(0, 0))", true, true},
        {"other.Sample(F.sam, float2(0, 0))", false, true},
        {"other.Load(int3(0, 0, 0))", false, false},
    };
    for (const char* dimensions : {"", "[2]"}) {
        for (const Registers& given : givens) {
            for (const Read& read : reads) {
                const std::string structure = std::string(*dimensions ? "foo[1]" : "foo");
                const std::string source = std::string("Texture2D other : register(t5);\nstruct { Texture2D tex; ")
                    + "SamplerState sam; } foo" + dimensions + given.text + ";\nfloat4 main() : sv_target\n{\n"
                    + "    return " + replaced(read.value, "F", structure) + ";\n}\n";
                const bool anyGiven = given.t || given.s;
                const bool refused = anyGiven && ((read.t && !given.t) || (read.s && !given.s));
                Compiled c = compileHlsl(source, "main", "ps_5_0", "s.hlsl", nullptr, 0);
                if (refused) {
                    EXPECT_TRUE(FAILED(c.result)) << source;
                    EXPECT_NE(c.messages.find(std::string("'foo': a structure given a register of class ")),
                        std::string::npos) << source << c.messages;
                    EXPECT_NE(c.messages.find(std::string("needs one of class ") + (read.t && !given.t ? "t" : "s")),
                        std::string::npos) << source << c.messages;
                } else {
                    EXPECT_TRUE(SUCCEEDED(c.result)) << source << c.messages;
                }
            }
        }
    }
}

} // namespace reservation_rules_test
