// Checks the playground's GLSL shader files with the GLSL front end: each file
// compiled as GLSL 4.30 core for OpenGL with the vertex attribute locations of
// the suggested header given as macros, then the stages of one program linked
// as the front end links them (which checks each stage's layout declarations,
// not that the interfaces between stages match). The OpenGL back end that
// would run them is not part of this system, so this is as far as they can be
// checked here. (The packaged shaderc library crashes in its SPIR-V step over
// this system's glslang, so the front end is called directly.)
//
// Usage: trelvin_glsl_stage_check STAGE=FILE... [-- STAGE=FILE...]...
// STAGE is vert, tesc, tese, geom or frag; "--" starts the next program.
// Exits 0 when every file compiles and every program links, else prints the
// compiler's log and exits 1.

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The suggested header's attribute locations, and TEXCOORD0 for the texture
// coordinate input the templates name with its index.
constexpr const char* kPreamble = "#define POSITION 0\n#define NORMAL 1\n#define BINORMAL 4\n#define TANGENT 7\n"
                                  "#define TEXCOORD 10\n#define COLOR 13\n#define TEXCOORD0 10\n";

const std::map<std::string, EShLanguage> kStages{
    {"vert", EShLangVertex}, {"tesc", EShLangTessControl}, {"tese", EShLangTessEvaluation},
    {"geom", EShLangGeometry}, {"frag", EShLangFragment}};

struct Program {
    std::vector<std::unique_ptr<glslang::TShader>> shaders;
    std::vector<std::string> sources;
};

bool addStage(Program& program, const std::string& argument) {
    const size_t equals = argument.find('=');
    const auto stage = kStages.find(argument.substr(0, equals));
    if (equals == std::string::npos || stage == kStages.end()) {
        std::fprintf(stderr, "unknown stage in '%s'\n", argument.c_str());
        return false;
    }
    const std::string path = argument.substr(equals + 1);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    program.sources.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto shader = std::make_unique<glslang::TShader>(stage->second);
    const char* text = program.sources.back().c_str();
    const char* name = path.c_str();
    shader->setStringsWithLengthsAndNames(&text, nullptr, &name, 1);
    shader->setPreamble(kPreamble);
    // No client or target set: the rules of GLSL as an OpenGL driver
    // compiles it (loose uniforms allowed), not those of SPIR-V generation.
    if (!shader->parse(GetDefaultResources(), 430, ECoreProfile, true, false, EShMsgDefault)) {
        std::fprintf(stderr, "%s:\n%s\n", path.c_str(), shader->getInfoLog());
        return false;
    }
    std::printf("compiled %s\n", path.c_str());
    program.shaders.push_back(std::move(shader));
    return true;
}

bool link(Program& program) {
    glslang::TProgram linked;
    for (const auto& shader : program.shaders) {
        linked.addShader(shader.get());
    }
    if (!linked.link(EShMsgDefault)) {
        std::fprintf(stderr, "link:\n%s\n", linked.getInfoLog());
        return false;
    }
    std::printf("linked %zu stages\n", program.shaders.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    glslang::InitializeProcess();
    bool ok = true;
    std::vector<Program> programs(1);
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") {
            programs.emplace_back();
        } else {
            ok = addStage(programs.back(), argument) && ok;
        }
    }
    if (ok) {
        for (Program& program : programs) {
            ok = link(program) && ok;
        }
    }
    programs.clear();
    glslang::FinalizeProcess();
    return ok ? 0 : 1;
}
