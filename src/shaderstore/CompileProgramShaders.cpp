// Compiles the programs' own HLSL shaders at build time, exactly as the
// programs compile them at start (the same descriptions, through the same
// compile job), into the folder the graphics layer reads before it starts a
// compiler helper: compiled-shaders beside the programs. A shader that does
// not compile fails the build, with the compiler's messages.
//
//   compile-program-shaders <store folder> <source folder>

#include "fennoth/app/ShaderPrograms.h"
#include "trelvin/app/TrelvinApplication.h"
#include "vandril/app/Application.h"
#include "vandril/core/PathText.h"
#include "zarn/CompileMessages.h"
#include "zarn/ShaderCompileJob.h"

#include "platform/d3d11/internal/CompilerPool.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::optional<std::string> readSource(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string messageText(ID3DBlob* messages) {
    if (messages == nullptr || messages->GetBufferSize() == 0) {
        return {};
    }
    return std::string(static_cast<const char*>(messages->GetBufferPointer()), messages->GetBufferSize() - 1);
}

// Compiles each present stage of `desc`; the number of stages that failed.
int compileProgram(const ShaderDesc& desc, const fs::path& sourceFolder) {
    ShaderSources sources;
    int failed = 0;
    for (size_t stage = 0; stage < kShaderStageCount; ++stage) {
        const fs::path path = pathFromWide(desc.stageFiles[stage]);
        if (path.empty()) {
            continue;
        }
        std::optional<std::string> text = readSource(sourceFolder / path);
        if (!text) {
            std::fprintf(stderr, "%s: cannot be read\n", (sourceFolder / path).c_str());
            ++failed;
            continue;
        }
        sources.stages[stage] = HashedString(std::string_view(*text));
    }
    ShaderCompileJob job(nullptr, desc, sources);
    for (uint32_t stage = 0; stage < kShaderStageCount; ++stage) {
        if ((job.stageMask & (1u << stage)) == 0) {
            continue;
        }
        StageCompileResult result = job.compileStage(stage, job.inputs[stage], nullptr);
        if (FAILED(result.result) || !result.code) {
            std::fprintf(stderr, "%s (program %s) does not compile (0x%08X):\n%s\n",
                         stagePathText(job.inputs[stage].filePath).c_str(), std::string(desc.name.characters()).c_str(),
                         unsigned(result.result), messageText(result.messages.get()).c_str());
            ++failed;
        }
    }
    return failed;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: compile-program-shaders <store folder> <source folder>\n");
        return 1;
    }
    const fs::path store = argv[1];
    const fs::path sourceFolder = argv[2];
    // Entries of an earlier build (another helper, older sources) are
    // dropped: the folder holds what this build compiled and nothing else.
    std::error_code ec;
    fs::remove_all(store, ec);
    fs::create_directories(store, ec);
    if (ec) {
        std::fprintf(stderr, "%s: cannot be made: %s\n", store.c_str(), ec.message().c_str());
        return 1;
    }
    d3d11gl::setShaderCacheFolders(store, std::nullopt);

    std::vector<ShaderDesc> programs = viewerShaderPrograms(GraphicsApi::Direct3D11);
    programs.push_back(Application::imguiProgramDesc(GraphicsApi::Direct3D11));
    programs.push_back(TrelvinApplication::defaultShaderDesc(GraphicsApi::Direct3D11));
    int failed = 0;
    for (const ShaderDesc& desc : programs) {
        failed += compileProgram(desc, sourceFolder);
    }
    if (failed > 0) {
        fs::remove_all(store, ec);
        return 1;
    }
    return 0;
}
