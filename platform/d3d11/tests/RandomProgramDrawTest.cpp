// Random programs over the language's value core (RandomProgramGenerator),
// drawn through the layer and compared with the value Direct3D's rules give
// them (ReferenceEvaluator). Many programs go into one pixel stage, which
// writes each word of their results into an array and returns the word of
// its pixel's column to an R32_UINT target one pixel high; a stage the
// layer refuses is compiled again in halves, so that each refused program
// is named.
//
// CI draws a fixed run. A longer run, by hand:
//   D3D11GL_RANDOM_SEED=7 D3D11GL_RANDOM_COUNT=5000 build/test/bin/platform_d3d11_gl_tests
//     --gtest_filter='RandomProgramDrawTest.*'
// Each failing program is printed with the seed that makes it again alone
// (D3D11GL_RANDOM_PROGRAM=<that seed> draws only it).
// D3D11GL_RANDOM_INTEGER_MATRICES=1 lets the programs use int and uint
// matrices (known faults, listed in RandomProgramGenerator.h).

#include "platform/d3d11/tests/GlTestUtil.h"
#include "platform/d3d11/tests/RandomProgramGenerator.h"
#include "platform/d3d11/tests/ReferenceEvaluator.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace d3d11gl::test;
using namespace d3d11gl::test::randomprogram;

namespace {

uint64_t environment(const char* name, uint64_t fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 0) : fallback;
}

// The HLSL that writes the words of `r`, a value of type `t`, from w[base].
std::string storeWords(const Type& t, int base)
{
    std::string s;
    for (int k = 0; k < t.components(); ++k) {
        std::string e = "r";
        if (t.kind == Type::Vector)
            e += "[" + std::to_string(k) + "]";
        else if (t.kind == Type::Matrix)
            e += "[" + std::to_string(k / t.cols) + "][" + std::to_string(k % t.cols) + "]";
        const std::string at = "w[" + std::to_string(base + k) + "] = ";
        switch (t.elem) {
        case Elem::Bool: s += " " + at + e + " ? 1u : 0u;"; break;
        case Elem::Uint: s += " " + at + e + ";"; break;
        default: s += " " + at + "asuint(" + e + ");"; break;
        }
    }
    return s;
}

// Whether a drawn word is the expected component: floats by value (the
// sign of a zero is left open), the others by their bits.
bool matches(Elem e, uint32_t expected, uint32_t got)
{
    if (e == Elem::Float)
        return std::bit_cast<float>(expected) == std::bit_cast<float>(got);
    return expected == got;
}

std::string shown(Elem e, uint32_t w)
{
    switch (e) {
    case Elem::Float: {
        char text[40];
        std::snprintf(text, sizeof text, "%.9g", double(std::bit_cast<float>(w)));
        return text;
    }
    case Elem::Int: return std::to_string(int32_t(w));
    default: return std::to_string(w);
    }
}

class RandomProgramDrawTest : public DrawTest {
protected:
    std::string stageOf(const std::vector<const Generated*>& programs, int& words)
    {
        std::string functions, body;
        words = 0;
        for (const Generated* g : programs) {
            functions += printProgram(g->program) + "\n";
            body += "    { " + typeName(g->program.main.ret) + " r = " + g->program.main.name + "();"
                + storeWords(g->program.main.ret, words) + " }\n";
            words += g->program.main.ret.components();
        }
        return Inputs::declaration() + functions + "uint main(float4 pos : SV_Position) : SV_Target\n{\n    uint w["
            + std::to_string(words) + "];\n" + body + "    return w[(uint)pos.x];\n}\n";
    }

    static std::string describe(const Generated& g)
    {
        char seed[32];
        std::snprintf(seed, sizeof seed, "0x%016llx", static_cast<unsigned long long>(g.seed));
        return g.program.main.name + " (D3D11GL_RANDOM_PROGRAM=" + seed + "):\n" + printProgram(g.program);
    }

    // Draws `programs`; refused ones and wrong values are added to `failures`.
    void run(const std::vector<const Generated*>& programs, std::vector<std::string>& failures, size_t& drawn)
    {
        int words = 0;
        const std::string source = stageOf(programs, words);
        const Compiled c = compileHlsl(source, "main", "ps_5_0");
        Com<ID3D11PixelShader> p;
        if (c.result == S_OK)
            device->CreatePixelShader(c.data(), c.size(), nullptr, p.out());
        if (!p.get()) {
            if (programs.size() == 1) {
                failures.push_back("refused: " + describe(*programs[0]) + c.messages.substr(0, 600));
                return;
            }
            const auto half = long(programs.size() / 2);
            run({programs.begin(), programs.begin() + half}, failures, drawn);
            run({programs.begin() + half, programs.end()}, failures, drawn);
            return;
        }
        const std::vector<uint32_t> got = rowWords(p.get(), Inputs::words(), UINT(words));
        ASSERT_EQ(got.size(), size_t(words));
        size_t at = 0;
        for (const Generated* g : programs) {
            const Type& type = g->program.main.ret;
            std::string differs;
            for (size_t k = 0; k < size_t(type.components()); ++k, ++at)
                if (!matches(type.elem, g->expected.w[k], got[at]))
                    differs += " [" + std::to_string(k) + "] " + shown(type.elem, got[at]) + " instead of "
                        + shown(type.elem, g->expected.w[k]) + ";";
            ++drawn;
            if (!differs.empty())
                failures.push_back("wrong:" + differs + " " + describe(*g));
        }
    }
};

TEST_F(RandomProgramDrawTest, ProgramsComputeWhatDirect3DsRulesGive)
{
    const uint64_t seed = environment("D3D11GL_RANDOM_SEED", 85);
    const auto count = size_t(environment("D3D11GL_RANDOM_COUNT", 300));
    const uint64_t only = environment("D3D11GL_RANDOM_PROGRAM", 0);
    GeneratorOptions options;
    options.integerMatrices = environment("D3D11GL_RANDOM_INTEGER_MATRICES", 0) != 0;
    std::vector<Generated> programs;
    if (only) {
        Generated g;
        g.program = programOfSeed(only, "p0", options);
        g.expected = ReferenceEvaluator(g.program).run();
        g.seed = only;
        programs.push_back(std::move(g));
    } else {
        for (size_t k = 0; k < count; ++k)
            programs.push_back(generateProgram(seed, int(k), "p" + std::to_string(k), options));
    }
    std::vector<std::string> failures;
    size_t drawn = 0;
    const size_t perStage = 25;
    for (size_t first = 0; first < programs.size(); first += perStage) {
        std::vector<const Generated*> batch;
        for (size_t k = first; k < std::min(programs.size(), first + perStage); ++k)
            batch.push_back(&programs[k]);
        run(batch, failures, drawn);
    }
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    std::printf("%zu programs (seed %llu), %zu drawn, %zu failed\n", programs.size(),
        static_cast<unsigned long long>(seed), drawn, failures.size());
}

} // namespace
