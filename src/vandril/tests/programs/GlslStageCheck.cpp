// Checks GLSL shader files with the GLSL front end: each file compiled for
// OpenGL (GLSL 4.30 core where it names no version) with the macros given for
// it, then the stages of one program linked as the front end links them (which
// checks each stage's layout declarations, not that the interfaces between
// stages match). The OpenGL back end that would run them is not part of this
// system, so this is as far as the programs' GLSL sets can be checked here.
// (The packaged shaderc library crashes in its SPIR-V step over this system's
// glslang, so the front end is called directly.)
//
// Usage: glsl_stage_check [-DNAME[=VALUE]...] STAGE=FILE... [-- ...]...
// STAGE is vert, tesc, tese, geom or frag; "--" starts the next program. Each
// -D defines a macro for the next STAGE=FILE only, so a program-wide macro is
// given before every stage.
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

const std::map<std::string, EShLanguage> kStages{
    {"vert", EShLangVertex}, {"tesc", EShLangTessControl}, {"tese", EShLangTessEvaluation},
    {"geom", EShLangGeometry}, {"frag", EShLangFragment}};

struct Program {
    std::vector<std::unique_ptr<glslang::TShader>> shaders;
    std::vector<std::string> sources;
};

// "-DNAME=VALUE" as "#define NAME VALUE", "-DNAME" as "#define NAME".
std::string defineLine(const std::string& argument) {
    std::string line = "#define " + argument.substr(2);
    if (const size_t equals = line.find('='); equals != std::string::npos) {
        line[equals] = ' ';
    }
    return line + "\n";
}

bool addStage(Program& program, const std::string& argument, const std::string& preamble) {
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
    shader->setPreamble(preamble.c_str());
    // No client or target set: the rules of GLSL as an OpenGL driver
    // compiles it (loose uniforms allowed), not those of SPIR-V generation.
    // The file's own #version is kept (not forced to the default), so that a
    // 4.50 stage is checked against 4.50.
    if (!shader->parse(GetDefaultResources(), 430, ECoreProfile, false, false, EShMsgDefault)) {
        std::fprintf(stderr, "%s:\n%s%s\n", path.c_str(), preamble.c_str(), shader->getInfoLog());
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
    std::string preamble;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") {
            programs.emplace_back();
        } else if (argument.starts_with("-D") && argument.size() > 2) {
            preamble += defineLine(argument);
        } else {
            ok = addStage(programs.back(), argument, preamble) && ok;
            preamble.clear();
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
