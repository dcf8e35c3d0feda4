#include "platform/d3d11/compiler/HlslFrontEnd.h"

#include "platform/d3d11/compiler/GlslBackEnd.h"
#include "platform/d3d11/compiler/SourceScanner.h"
#include "platform/d3d11/internal/ShaderCode.h"

#include <shaderc/shaderc.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

namespace d3d11gl {

namespace {

namespace fs = std::filesystem;

constexpr int32_t resultFail = int32_t(0x80004005u);
constexpr int32_t resultInvalidArg = int32_t(0x80070057u);
// Stand-in name given to glslang for a source without one; removed again
// from the diagnostics.
constexpr const char* unnamedSource = "<d3d11-unnamed-source>";

struct TargetInfo {
    shaderc_shader_kind kind;
    Stage stage;
};

std::optional<TargetInfo> parseTarget(const std::string& target)
{
    static const struct {
        const char* name;
        TargetInfo info;
    } table[] = {
        {"vs_5_0", {shaderc_vertex_shader, Stage::Vertex}},
        {"vs_4_0", {shaderc_vertex_shader, Stage::Vertex}},
        {"hs_5_0", {shaderc_tess_control_shader, Stage::Hull}},
        {"ds_5_0", {shaderc_tess_evaluation_shader, Stage::Domain}},
        {"gs_5_0", {shaderc_geometry_shader, Stage::Geometry}},
        {"gs_4_0", {shaderc_geometry_shader, Stage::Geometry}},
        {"ps_5_0", {shaderc_fragment_shader, Stage::Pixel}},
        {"ps_4_0", {shaderc_fragment_shader, Stage::Pixel}},
    };
    for (const auto& row : table)
        if (target == row.name)
            return row.info;
    return std::nullopt;
}

std::optional<std::string> readFile(const fs::path& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Looks beside the including file, beside the main source, then in the
// caller's current directory.
class FileIncluder : public shaderc::CompileOptions::IncluderInterface {
public:
    FileIncluder(std::string mainSource, std::string currentDirectory)
        : mainSource_(std::move(mainSource)), currentDirectory_(std::move(currentDirectory))
    {
    }

    shaderc_include_result* GetInclude(const char* requested, shaderc_include_type, const char* requesting, size_t) override
    {
        auto* holder = new Holder;
        std::vector<fs::path> candidates;
        fs::path req(requested);
        if (req.is_absolute()) {
            candidates.push_back(req);
        } else {
            if (requesting && *requesting && std::string(requesting) != unnamedSource)
                candidates.push_back(resolve(fs::path(requesting).parent_path() / req));
            if (!mainSource_.empty())
                candidates.push_back(resolve(fs::path(mainSource_).parent_path() / req));
            candidates.push_back(fs::path(currentDirectory_) / req);
        }
        for (const fs::path& c : candidates) {
            if (auto text = readFile(c)) {
                holder->name = c.lexically_normal().string();
                holder->content = std::move(*text);
                break;
            }
        }
        if (holder->name.empty())
            holder->content = "Cannot open include file: " + std::string(requested);
        holder->result.source_name = holder->name.c_str();
        holder->result.source_name_length = holder->name.size();
        holder->result.content = holder->content.c_str();
        holder->result.content_length = holder->content.size();
        holder->result.user_data = holder;
        return &holder->result;
    }

    void ReleaseInclude(shaderc_include_result* data) override { delete static_cast<Holder*>(data->user_data); }

private:
    struct Holder {
        shaderc_include_result result{};
        std::string name;
        std::string content;
    };

    fs::path resolve(const fs::path& p) const
    {
        return p.is_absolute() ? p : fs::path(currentDirectory_) / p;
    }

    std::string mainSource_;
    std::string currentDirectory_;
};

shaderc::CompileOptions makeOptions(const CompileRequest& request)
{
    shaderc::CompileOptions options;
    options.SetSourceLanguage(shaderc_source_language_hlsl);
    options.SetTargetEnvironment(shaderc_target_env_opengl, shaderc_env_version_opengl_4_5);
    options.SetHlslIoMapping(true);
    options.SetHlslFunctionality1(true);
    options.SetAutoBindUniforms(true);
    options.SetBindingBase(shaderc_uniform_kind_texture, textureBindingBase);
    options.SetBindingBase(shaderc_uniform_kind_sampler, samplerBindingBase);
    options.SetBindingBase(shaderc_uniform_kind_buffer, cbufferBindingBase);
    options.SetBindingBase(shaderc_uniform_kind_image, uavBindingBase);
    options.SetBindingBase(shaderc_uniform_kind_storage_buffer, uavBindingBase);
    options.SetBindingBase(shaderc_uniform_kind_unordered_access_view, uavBindingBase);
    options.SetOptimizationLevel(shaderc_optimization_level_zero);
    for (const auto& [name, value] : request.macros)
        options.AddMacroDefinition(name, value);
    options.SetIncluder(std::make_unique<FileIncluder>(request.sourceName, request.currentDirectory));
    return options;
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to)
{
    if (from.empty())
        return s;
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

} // namespace

std::string rewriteDiagnostics(const std::string& text, const std::string& shownName)
{
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line)) {
        if (line.empty() || line.find("compilation terminated") != std::string::npos
            || line.find("errors generated") != std::string::npos || line.find("error generated") != std::string::npos)
            continue;
        // glslang: "<name>:<line>: error: <text>"
        size_t kindAt = std::string::npos;
        const char* kind = nullptr;
        for (const char* k : {": error: ", ": warning: "}) {
            size_t at = line.find(k);
            if (at != std::string::npos && (kindAt == std::string::npos || at < kindAt)) {
                kindAt = at;
                kind = k;
            }
        }
        if (kindAt == std::string::npos) {
            out += line + "\n";
            continue;
        }
        std::string head = line.substr(0, kindAt);
        std::string body = line.substr(kindAt + std::strlen(kind));
        std::string severity = std::string(kind).substr(2, std::strlen(kind) - 4);
        std::string file = head;
        std::string lineNo = "1";
        size_t colon = head.rfind(':');
        if (colon != std::string::npos && colon + 1 < head.size()
            && head.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
            file = head.substr(0, colon);
            lineNo = head.substr(colon + 1);
        }
        if (file == unnamedSource)
            file = shownName;
        if (body.find("HLSL parsing failed") != std::string::npos)
            continue;
        out += file + "(" + lineNo + ",1): " + severity + ": " + body + "\n";
    }
    return out;
}

CompileResponse compileHlsl(const CompileRequest& request)
{
    CompileResponse response;
    std::string shownName = request.sourceName;
    std::string glslangName = request.sourceName.empty() ? std::string(unnamedSource) : request.sourceName;
    auto target = parseTarget(request.target);
    if (!target) {
        response.result = resultInvalidArg;
        response.messages = shownName + "(1,1): error: unsupported target '" + request.target + "'\n";
        return response;
    }
    shaderc::Compiler compiler;
    shaderc::PreprocessedSourceCompilationResult pre = compiler.PreprocessGlsl(
        request.source.data(), request.source.size(), target->kind, glslangName.c_str(), makeOptions(request));
    std::string preprocessed(pre.cbegin(), pre.cend());

    shaderc::SpvCompilationResult spv = compiler.CompileGlslToSpv(request.source.data(), request.source.size(),
        target->kind, glslangName.c_str(), request.entryPoint.c_str(), makeOptions(request));
    std::string diagnostics = rewriteDiagnostics(spv.GetErrorMessage(), shownName);
    // glslang only warns about a missing entry point; Direct3D's compiler
    // fails, and so do we.
    bool noEntryPoint = diagnostics.find("Entry point not found") != std::string::npos;
    if (noEntryPoint)
        diagnostics = replaceAll(diagnostics, "warning: Linking", "error: Linking");
    if (spv.GetCompilationStatus() != shaderc_compilation_status_success) {
        response.result = resultFail;
        response.messages = diagnostics.empty() ? shownName + "(1,1): error: compilation failed\n" : diagnostics;
        return response;
    }
    if (noEntryPoint) {
        response.result = resultFail;
        response.messages = diagnostics;
        return response;
    }
    SourceFacts facts = scanHlslSource(preprocessed);
    BackEndResult translated = translateToGlsl(std::vector<uint32_t>(spv.cbegin(), spv.cend()), target->stage, facts);
    if (!translated.ok) {
        response.result = resultFail;
        response.messages = diagnostics + shownName + "(1,1): error: " + translated.error + "\n";
        return response;
    }
    response.result = 0;
    response.code = serializeShaderCode(translated.code);
    response.messages = diagnostics;
    return response;
}

} // namespace d3d11gl
