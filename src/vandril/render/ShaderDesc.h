#pragma once
// What a shader program is made from (its description and its stage source
// texts) and the diagnostics its compilation yields.

#include "vandril/render/HashedString.h"
#include "vandril/render/ResourceDescs.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The five stages in the order every per-stage array uses.
enum class ShaderStage : uint8_t { Vertex = 0, Hull = 1, Domain = 2, Geometry = 3, Pixel = 4 };
inline constexpr size_t kShaderStageCount = 5;

// One macro definition handed to the shader compiler.
struct ShaderDefine {
    std::string name;
    std::string value;

    friend bool operator==(const ShaderDefine&, const ShaderDefine&) = default;
};

// A program: per-stage file, entry point and defines, its name and the
// defines for every stage (which the compiler receives after the stage's own).
// An empty path means the stage has no file. Copies copy every member.
struct ShaderDesc {
    std::array<std::wstring, kShaderStageCount> stageFiles{};
    std::array<std::string, kShaderStageCount> entryPoints{"vsmain", "hsmain", "dsmain", "gsmain", "psmain"};
    std::array<std::vector<ShaderDefine>, kShaderStageCount> stageDefines{};
    // The resource manager caches programs under this name ("Imgui").
    HashedString name;
    std::vector<ShaderDefine> defines;
    // The vertex layout of the meshes the program draws. When it is not
    // empty, a vertex stage that reads an input it does not supply fails to
    // compile with an error naming that input; empty: not checked.
    std::vector<VertexElement> vertexLayout;
};

// The source text of each stage, in stage order; an empty text (no block or
// no characters) means the stage is absent. Consumed by shader creation.
struct ShaderSources {
    std::array<HashedString, kShaderStageCount> stages{};

    static bool present(const HashedString& text) { return !text.empty() && !text.characters().empty(); }
};

enum class CompileMessageKind : int32_t { Info = 0, Warning = 1, Error = 2 };

// One diagnostic of a compilation.
struct CompileMessage {
    // The compiler's line as it printed it.
    std::string text;
    // The stage file the message refers to.
    std::wstring file;
    // The message proper, from its severity word on.
    std::string message;
    uint32_t line = 0;
    // First column, and the number of columns covered (last - first + 1; 1 for
    // a single column, 0 when the compiler gave none).
    uint32_t column = 0;
    uint32_t columnCount = 0;
    CompileMessageKind kind = CompileMessageKind::Info;
};
