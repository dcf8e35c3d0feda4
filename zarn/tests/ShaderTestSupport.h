#pragma once
// Compiling ShaderZARN programs in tests: stage files written into a fresh
// folder, the description pointing at them and their texts as sources.

#include "zarn/ShaderZARN.h"
#include "zarn/tests/ZarnTestSupport.h"

#include <array>
#include <filesystem>
#include <memory>
#include <string>

namespace zarn_test {

class ShaderTest : public ZarnTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes `text` to `name` inside the test's folder; returns its path.
    std::filesystem::path write(const std::string& name, const std::string& text);
    // A shader over the given stage files (empty name: the stage is absent),
    // compiled from the files' texts; `compiled` receives compile's result.
    std::shared_ptr<ShaderZARN> compileFiles(const std::array<std::string, kShaderStageCount>& files,
                                             bool* compiled = nullptr, ShaderDesc desc = {});
    // The same from texts, each written to "<stage>.hlsl" first.
    std::shared_ptr<ShaderZARN> compileTexts(const std::array<std::string, kShaderStageCount>& texts,
                                             bool* compiled = nullptr, ShaderDesc desc = {});

    std::filesystem::path folder;
};

} // namespace zarn_test
