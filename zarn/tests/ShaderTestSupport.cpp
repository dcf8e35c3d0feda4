#include "zarn/tests/ShaderTestSupport.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace zarn_test {

namespace fs = std::filesystem;

void ShaderTest::SetUp() {
    ZarnTest::SetUp();
    static std::atomic<int> serial{0};
    folder = fs::temp_directory_path() / ("zarn-shader-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    fs::create_directories(folder);
}

void ShaderTest::TearDown() {
    std::error_code ec;
    fs::remove_all(folder, ec);
    ZarnTest::TearDown();
}

fs::path ShaderTest::write(const std::string& name, const std::string& text) {
    const fs::path path = folder / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::shared_ptr<ShaderZARN> ShaderTest::compileFiles(const std::array<std::string, kShaderStageCount>& files,
                                                     bool* compiled, ShaderDesc desc) {
    ShaderSources sources;
    for (size_t i = 0; i < kShaderStageCount; ++i) {
        if (files[i].empty()) {
            continue;
        }
        const fs::path path = folder / files[i];
        desc.stageFiles[i] = path.wstring();
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        sources.stages[i] = HashedString(text.str());
    }
    std::shared_ptr<ShaderZARN> shader = makeShaderZARN(std::move(desc));
    const bool result = shader->compile(std::move(sources));
    if (compiled != nullptr) {
        *compiled = result;
    }
    return shader;
}

std::shared_ptr<ShaderZARN> ShaderTest::compileTexts(const std::array<std::string, kShaderStageCount>& texts,
                                                     bool* compiled, ShaderDesc desc) {
    static const char* const names[] = {"vertex", "hull", "domain", "geometry", "pixel"};
    std::array<std::string, kShaderStageCount> files;
    for (size_t i = 0; i < kShaderStageCount; ++i) {
        if (!texts[i].empty()) {
            files[i] = std::string(names[i]) + ".hlsl";
            write(files[i], texts[i]);
        }
    }
    return compileFiles(files, compiled, std::move(desc));
}

} // namespace zarn_test
