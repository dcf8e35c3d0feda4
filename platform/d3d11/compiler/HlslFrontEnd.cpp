#include "platform/d3d11/compiler/HlslFrontEnd.h"

#include "platform/d3d11/compiler/AggregateFill.h"
#include "platform/d3d11/compiler/ArgumentTypes.h"
#include "platform/d3d11/compiler/ArithmeticRules.h"
#include "platform/d3d11/compiler/BoolInterface.h"
#include "platform/d3d11/compiler/BooleanReductions.h"
#include "platform/d3d11/compiler/ClipDistanceInputs.h"
#include "platform/d3d11/compiler/CombinedSamplers.h"
#include "platform/d3d11/compiler/ConstantOffsets.h"
#include "platform/d3d11/compiler/ResourceIndices.h"
#include "platform/d3d11/compiler/UnboundObjects.h"
#include "platform/d3d11/compiler/ObjectArrays.h"
#include "platform/d3d11/compiler/ConstructRewrites.h"
#include "platform/d3d11/compiler/Diagnostics.h"
#include "platform/d3d11/compiler/ControlFlowRefusals.h"
#include "platform/d3d11/compiler/DeclarationRefusals.h"
#include "platform/d3d11/compiler/StageEntryRefusals.h"
#include "platform/d3d11/compiler/StreamParameters.h"
#include "platform/d3d11/compiler/PackedStructuredBuffers.h"
#include "platform/d3d11/compiler/StateBlockRefusals.h"
#include "platform/d3d11/compiler/TypeNameCase.h"
#include "platform/d3d11/compiler/Direct3DRefusals.h"
#include "platform/d3d11/compiler/EntrySemantics.h"
#include "platform/d3d11/compiler/FunctionDeclarations.h"
#include "platform/d3d11/compiler/ParseCrashRefusals.h"
#include "platform/d3d11/compiler/FunctionStubs.h"
#include "platform/d3d11/compiler/GlslBackEnd.h"
#include "platform/d3d11/compiler/GlslCheck.h"
#include "platform/d3d11/compiler/IncludeNames.h"
#include "platform/d3d11/compiler/IntegerMad.h"
#include "platform/d3d11/compiler/LValueRefusals.h"
#include "platform/d3d11/compiler/ProgramLines.h"
#include "platform/d3d11/compiler/PackOffsets.h"
#include "platform/d3d11/compiler/Redefinitions.h"
#include "platform/d3d11/compiler/RefusalLines.h"
#include "platform/d3d11/compiler/ReturnPaths.h"
#include "platform/d3d11/compiler/VectorMatrixConversions.h"
#include "platform/d3d11/compiler/IntegerMatrixCheck.h"
#include "platform/d3d11/compiler/MatrixSplats.h"
#include "platform/d3d11/compiler/RewriteTokens.h"
#include "platform/d3d11/compiler/SamplerArrays.h"
#include "platform/d3d11/compiler/SourceRewrite.h"
#include "platform/d3d11/compiler/SourceScanner.h"
#include "platform/d3d11/compiler/StandInNames.h"
#include "platform/d3d11/compiler/StructureDefinitions.h"
#include "platform/d3d11/compiler/TextPreparation.h"
#include "platform/d3d11/compiler/TruncationWarnings.h"
#include "platform/d3d11/compiler/TypeSpelling.h"
#include "platform/d3d11/compiler/VectorMatrices.h"
#include "platform/d3d11/d3dcompiler.h"
#include "platform/d3d11/internal/ShaderCode.h"

#include <glslang/Include/InfoSink.h>
#include <glslang/MachineIndependent/localintermediate.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <SPIRV/GLSL.std.450.h>
#include <SPIRV/GlslangToSpv.h>
#include <SPIRV/spirv.hpp>
#include <spirv-tools/optimizer.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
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
    EShLanguage language;
    Stage stage;
};

std::optional<TargetInfo> parseTarget(const std::string& target)
{
    // Every Shader Model 4 and 5 profile of these stages compiles alike; the
    // feature-level 9 profiles are Shader Model 4 as well.
    static const struct {
        const char* name;
        TargetInfo info;
    } table[] = {
        {"vs_5_0", {EShLangVertex, Stage::Vertex}},
        {"vs_4_1", {EShLangVertex, Stage::Vertex}},
        {"vs_4_0", {EShLangVertex, Stage::Vertex}},
        {"vs_4_0_level_9_3", {EShLangVertex, Stage::Vertex}},
        {"vs_4_0_level_9_1", {EShLangVertex, Stage::Vertex}},
        {"vs_4_0_level_9_0", {EShLangVertex, Stage::Vertex}},
        {"hs_5_0", {EShLangTessControl, Stage::Hull}},
        {"ds_5_0", {EShLangTessEvaluation, Stage::Domain}},
        {"gs_5_0", {EShLangGeometry, Stage::Geometry}},
        {"gs_4_1", {EShLangGeometry, Stage::Geometry}},
        {"gs_4_0", {EShLangGeometry, Stage::Geometry}},
        {"ps_5_0", {EShLangFragment, Stage::Pixel}},
        {"ps_4_1", {EShLangFragment, Stage::Pixel}},
        {"ps_4_0", {EShLangFragment, Stage::Pixel}},
        {"ps_4_0_level_9_3", {EShLangFragment, Stage::Pixel}},
        {"ps_4_0_level_9_1", {EShLangFragment, Stage::Pixel}},
        {"ps_4_0_level_9_0", {EShLangFragment, Stage::Pixel}},
    };
    for (const auto& row : table)
        if (target == row.name)
            return row.info;
    return std::nullopt;
}

// Editors on Windows start UTF-8 files with a byte-order mark, which HLSL
// compilers skip; glslang would read it as a token. Dropping it keeps every
// line number, and line 1's columns count from the first visible character.
std::string withoutByteOrderMark(std::string text)
{
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    return text;
}

// A file whose last line has no line break (`#include "a.fx"` and nothing
// after it) gets one: glslang's preprocessor wants a directive ended by one.
std::string withFinalLineBreak(std::string text)
{
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    return text;
}

// The file system looks of the compile under way, for its response: what a
// cached result of it depends on besides the request.
std::vector<IncludeProbe>& includeProbes()
{
    static std::vector<IncludeProbe> probes;
    return probes;
}

std::optional<std::string> readFile(const fs::path& path)
{
    IncludeProbe& probe = includeProbes().emplace_back();
    probe.path = path.lexically_normal().string();
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    std::string bytes = text.str();
    probe.found = true;
    probe.content = contentHash(bytes);
    return withoutByteOrderMark(std::move(bytes));
}

// How deep `#include`s may nest: a file that includes itself, or files that
// include each other, without a guard would otherwise nest for ever (glslang
// 12's preprocessor has no limit and grows until memory runs out). Real
// shaders nest a handful of levels.
constexpr size_t kIncludeDepthLimit = 64;

// glslang's line for the #include that nested too deeply ("'#include' :
// Could not process include directive for header name: a.hlsli") says why.
std::string withIncludeTooDeep(const std::string& infoLog, const std::string& header)
{
    static const std::string marker = "Could not process include directive";
    std::istringstream in(infoLog);
    std::string out, line;
    bool said = false;
    while (std::getline(in, line)) {
        size_t at = line.find(marker);
        if (at != std::string::npos && !said) {
            static const std::string directive = "'#include' : ";
            if (at >= directive.size() && line.compare(at - directive.size(), directive.size(), directive) == 0)
                at -= directive.size();
            line = line.substr(0, at) + "#include nested too deeply (more than " + std::to_string(kIncludeDepthLimit)
                + " levels) at '" + header + "': files that include each other need an include guard or #pragma once";
            said = true;
        }
        out += line + "\n";
    }
    return out;
}

} // namespace

CallerIncludes& callerIncludes()
{
    static CallerIncludes ask;
    return ask;
}

namespace {

// Looks beside the including file, beside the main source, then in the
// caller's current directory; or asks the caller's handler (Includes::Caller);
// or finds nothing (Includes::None). Each file read is prepared for glslang's
// preprocessor (TextPreparation.h) and kept as it stands, for messages. A
// file that holds `#pragma once` is read once: later includes of it (and of
// the stage file, when it holds one) give nothing.
class FileIncluder : public glslang::TShader::Includer {
public:
    FileIncluder(const CompileRequest& request)
        : mainSource_(request.sourceName), currentDirectory_(request.currentDirectory), mode_(request.includes)
    {
        if (holdsPragmaOnce(request.source))
            readOnce_.insert(mode_ == CompileRequest::Includes::Caller ? callerKey(request.sourceName)
                                                                       : resolve(fs::path(request.sourceName)).lexically_normal().string());
    }

    IncludeResult* includeLocal(const char* requested, const char* requesting, size_t depth) override
    {
        return find(requested, requesting, depth, false);
    }
    IncludeResult* includeSystem(const char* requested, const char* requesting, size_t depth) override
    {
        return find(requested, requesting, depth, true);
    }
    void releaseInclude(IncludeResult* result) override
    {
        if (result)
            delete static_cast<Holder*>(result->userData);
    }

    // Every file included so far, by the name its messages carry.
    const SourceTexts& included() const { return included_; }
    // The #include that nested past kIncludeDepthLimit, if one did.
    const std::string& tooDeep() const { return tooDeep_; }

private:
    struct Holder {
        std::string content;
        std::unique_ptr<IncludeResult> result;
    };

    IncludeResult* find(const char* requested, const char* requesting, size_t depth, bool system)
    {
        if (depth > kIncludeDepthLimit) {
            tooDeep_ = requested ? requested : "";
            return nullptr;
        }
        if (mode_ == CompileRequest::Includes::None)
            return nullptr;
        if (mode_ == CompileRequest::Includes::Caller)
            return ask(requested ? requested : "", requesting, system);
        std::vector<fs::path> candidates;
        // Direct3D's include handler takes `\` as a folder separator too.
        std::string wanted = requested ? requested : "";
        std::replace(wanted.begin(), wanted.end(), '\\', '/');
        fs::path req(wanted);
        if (req.is_absolute()) {
            candidates.push_back(req);
        } else {
            if (!system && requesting && *requesting && std::string(requesting) != unnamedSource)
                candidates.push_back(resolve(fs::path(requesting).parent_path() / req));
            if (!mainSource_.empty())
                candidates.push_back(resolve(fs::path(mainSource_).parent_path() / req));
            candidates.push_back(fs::path(currentDirectory_) / req);
        }
        if (IncludeResult* found = take(candidates))
            return found;
        // No file of the exact name: one whose name differs only in case.
        std::vector<fs::path> otherCase;
        for (const fs::path& c : candidates) {
            IncludeProbe& probe = includeProbes().emplace_back();
            probe.path = c.lexically_normal().string();
            probe.anyCase = true;
            if (auto found = inAnyCase(c))
                otherCase.push_back(*found);
        }
        return take(otherCase);
    }

    // The first of `candidates` that can be read and prepared.
    IncludeResult* take(const std::vector<fs::path>& candidates)
    {
        for (const fs::path& c : candidates) {
            const std::string name = c.lexically_normal().string();
            if (readOnce_.count(name))
                return result(name, std::string());
            if (auto text = readFile(c))
                return accept(name, name, std::move(*text));
        }
        return nullptr;
    }

    // The caller's handler names files by what the #include says.
    static std::string callerKey(std::string name)
    {
        std::replace(name.begin(), name.end(), '\\', '/');
        return name;
    }

    IncludeResult* ask(const std::string& requested, const char* requesting, bool system)
    {
        const std::string name = callerKey(requested);
        if (readOnce_.count(name))
            return result(name, std::string());
        if (!callerIncludes())
            return nullptr;
        IncludeRequest request;
        request.system = system;
        request.name = requested;
        if (requesting) {
            auto parent = callerIds_.find(requesting);
            if (parent != callerIds_.end())
                request.parent = parent->second;
        }
        std::optional<IncludeReply> reply = callerIncludes()(request);
        if (!reply || !reply->found)
            return nullptr;
        callerIds_[name] = reply->id;
        return accept(name, name, withoutByteOrderMark(std::move(reply->text)));
    }

    // `text` as the file `name` gives it; `key` is what `#pragma once` records.
    IncludeResult* accept(const std::string& name, const std::string& key, std::string text)
    {
        if (holdsPragmaOnce(text))
            readOnce_.insert(key);
        // Messages are located in the file as it stands, not as rewritten.
        included_[name] = text;
        return result(name, withFinalLineBreak(prepareForGlslang(text)));
    }

    IncludeResult* result(const std::string& name, std::string content)
    {
        auto* holder = new Holder{std::move(content), nullptr};
        holder->result = std::make_unique<IncludeResult>(name, holder->content.data(), holder->content.size(), holder);
        return holder->result.get();
    }

    fs::path resolve(const fs::path& p) const { return p.is_absolute() ? p : fs::path(currentDirectory_) / p; }

    std::string mainSource_;
    std::string currentDirectory_;
    CompileRequest::Includes mode_;
    SourceTexts included_;
    std::set<std::string> readOnce_;             // files that hold #pragma once, by name
    std::map<std::string, uint32_t> callerIds_;  // the caller's id of each file it gave
    std::string tooDeep_;
};

// SPIR-V has no integer or boolean matrices and no matrices with one row or
// one column, so glslang 12 emits invalid SPIR-V for them ("Matrix types can
// only be parameterized with floating-point types", "Illegal number of
// components (1)"). An integer RxC matrix with R and C from 2 up is
// compiled as doubleRxC (a double holds every 32-bit integer; the constant
// buffer copy turns each integer into a double), a boolean one as floatRxC
// (C registers of R components); the declared type still reaches
// reflection through the source scan, and each read of an element or row of
// an integer or boolean matrix is converted back to that type by the
// source rewrite, so that its arithmetic stays integer arithmetic. A single
// row or column is a vector of its elements, of its own element type (the
// rewrite makes its accesses the vector's, see VectorMatrices.h, and the
// back end places its elements in Direct3D's registers). Without
// `integers` the integer types stand in as integer types: the parse that
// checks the integer arithmetic (see IntegerMatrixCheck.h) keeps glslang's
// own integer and boolean matrices.
std::string matrixStandIns(bool integers = true)
{
    std::string out;
    auto add = [&out](const std::string& base, const std::string& stand, int rows, int cols, bool all) {
        if (!all && rows > 1 && cols > 1)
            return;
        // glslang reads a matrix of one element of the types it knows as
        // the scalar, a type of its own in a signature.
        if (rows == 1 && cols == 1 && base == stand)
            return;
        std::string name = base + std::to_string(rows) + "x" + std::to_string(cols);
        std::string to = rows > 1 && cols > 1 ? stand + std::to_string(rows) + "x" + std::to_string(cols)
            : rows > 1                         ? stand + std::to_string(rows)
            : cols > 1                         ? stand + std::to_string(cols)
                                               : stand;
        out += "#define " + name + " " + to + "\n";
    };
    for (int r = 1; r <= 4; ++r) {
        for (int c = 1; c <= 4; ++c) {
            static const struct {
                const char* base;
                const char* element;
                const char* matrix; // the stand-in's element type
            } integerTypes[] = {{"int", "int", "double"}, {"uint", "uint", "double"}, {"bool", "bool", "float"},
                {"min16int", "int", "double"}, {"min12int", "int", "double"}, {"min16uint", "uint", "double"}};
            for (const auto& t : integerTypes) {
                const bool vectorShape = r == 1 || c == 1;
                if (integers && !vectorShape)
                    add(t.base, t.matrix, r, c, true);
                else if (std::string(t.base) != t.element || vectorShape)
                    add(t.base, t.element, r, c, true);
            }
            // glslang knows minimum-precision scalars and vectors, which it
            // compiles at full precision, but no such matrices.
            for (const char* base : {"min16float", "min10float"})
                add(base, "float", r, c, true);
            for (const char* base : {"float", "half", "double"})
                add(base, base, r, c, false);
        }
    }
    // A vector of one component (float1, vector<float, 1>) glslang reads
    // as its scalar, as in Direct3D, where it takes part in arithmetic with
    // vectors and matrices of any size; in a signature it is a type of its
    // own.
    return out;
}

// glslang's mul takes only float matrices. The parse that keeps integer
// matrix types (and is never compiled) declares mul of integer matrices and
// vectors, and of them with float ones, with the result type Direct3D gives:
// integers of two integer operands, floats where either is a float.
std::string integerMulDeclarations()
{
    std::string out;
    auto vector = [](const std::string& e, int n) { return e + std::to_string(n); };
    auto matrix = [](const std::string& e, int r, int c) { return e + std::to_string(r) + "x" + std::to_string(c); };
    auto declare = [&out](const std::string& result, const std::string& a, const std::string& b) {
        out += result + " mul(" + a + " a, " + b + " b) { return (" + result + ")0; }\n";
    };
    for (const std::string& e : {std::string("int"), std::string("uint")}) {
        for (int r = 2; r <= 4; ++r) {
            for (int c = 2; c <= 4; ++c) {
                for (const std::string& other : {e, std::string("float")}) {
                    const std::string result = other == e ? e : "float";
                    declare(vector(result, r), matrix(e, r, c), vector(other, c));
                    declare(vector(result, c), vector(other, r), matrix(e, r, c));
                    for (int k = 2; k <= 4; ++k) {
                        declare(matrix(result, r, k), matrix(e, r, c), matrix(other, c, k));
                        if (other != e)
                            declare(matrix(result, r, k), matrix(other, r, c), matrix(e, c, k));
                    }
                }
            }
        }
    }
    return out;
}

// The functions that calls of built-in functions with integer matrices are
// renamed to call (see LineFixes.h), under a file name of their own in each
// parse, so that no node of theirs shares a place with a node of the other
// parse; an error in them names it, and the first parse's error then stands.
std::string integerMatrixCalls(const std::vector<std::string>& functions, bool integerStandIns)
{
    if (functions.empty())
        return std::string();
    return "#line 1 \"" + integerMatrixCallName(integerStandIns ? "stand_ins" : "types") + "\"\n"
        + integerMatrixCallFunctions(functions, integerStandIns);
}

// The stand-in of the inverse sine or cosine `name`: `formula` of x in
// [-1, 1], NaN outside, over every float shape; a matrix element by
// element, and an integer or boolean matrix (as the parse holds it: its
// double stand-in, or int, uint and bool) computed in floats.
std::string arcStandIn(const std::string& name, const std::string& formula, bool integerStandIns)
{
    const std::string function = "d3d11gl_" + name;
    std::string out = "#define " + name + "(x) " + function + "(x)\n";
    for (const char* type : {"float", "float2", "float3", "float4"})
        out += std::string(type) + " " + function + "(" + type + " x) { return abs(x) <= 1 ? " + formula
            + " : asfloat(0x7fc00000u); }\n";
    for (int r = 2; r <= 4; ++r) {
        for (int c = 2; c <= 4; ++c) {
            const std::string shape = std::to_string(r) + "x" + std::to_string(c);
            const std::string type = "float" + shape;
            out += type + " " + function + "(" + type + " y) { " + type + " m; for (int r = 0; r < "
                + std::to_string(r) + "; ++r) m[r] = " + function + "(y[r]); return m; }\n";
            for (const char* element : {"double", "int", "uint", "bool"})
                if ((std::string(element) == "double") == integerStandIns)
                    out += type + " " + function + "(" + element + shape + " y) { return " + function + "((" + type
                        + ")y); }\n";
        }
    }
    return out;
}

// HLSL's ldexp takes a float exponent; glslang 12 passes it on to
// GLSL.std.450 Ldexp, which takes only integers, and SPIR-V validation then
// fails. x * 2^e is what ldexp computes. glslang translates mad to
// GLSL.std.450 Fma, which takes only floats; mad of integers then fails the
// same way. a * b + c is what mad computes, for every type. A program that
// defines a function of either name calls its own: no stand-in then (the
// intrinsic mad its overloads leave of integers is mended in the SPIR-V,
// see IntegerMad.h).
std::string intrinsicStandIns(const ProgramShapes& shapes, bool integerStandIns)
{
    std::string out;
    if (!shapes.functions.count("ldexp"))
        out += "#define ldexp(x, e) ((x) * exp2(e))\n";
    if (!shapes.functions.count("mad"))
        out += "#define mad(a, b, c) ((a) * (b) + (c))\n";
    // atan2 of a zero takes no sign from it (atan2(-0.0, -1) is pi, not
    // -pi): its numerator goes through a function of the front end's
    // (written around it in the program's text, standInShapeCallEdits),
    // which makes a zero +0 and keeps glslang from folding the call as the C
    // library's atan2.
    if (!shapes.functions.count("atan2")) {
        for (const char* type : {"float", "float2", "float3", "float4"})
            out += std::string(type) + " d3d11gl_unsignedZero(" + type + " y) { return y == 0 ? 0 : y; }\n";
        for (int r = 2; r <= 4; ++r) {
            for (int c = 2; c <= 4; ++c) {
                const std::string type = "float" + std::to_string(r) + "x" + std::to_string(c);
                out += type + " d3d11gl_unsignedZero(" + type + " y) { " + type + " m; for (int r = 0; r < "
                    + std::to_string(r) + "; ++r) m[r] = d3d11gl_unsignedZero(y[r]); return m; }\n";
                // An integer or boolean matrix (as the parse holds it: its
                // double stand-in, or int, uint and bool): atan2 computes in
                // floats of its elements.
                const std::string shape = std::to_string(r) + "x" + std::to_string(c);
                for (const char* element : {"double", "int", "uint", "bool"})
                    if ((std::string(element) == "double") == integerStandIns)
                        out += type + " d3d11gl_unsignedZero(" + element + shape + " y) { return (" + type
                            + ")y; }\n";
            }
        }
    }
    // asin as atan(x / sqrt((1 - x)(1 + x))) and acos as
    // 2 atan(sqrt((1 - x) / (1 + x))), NaN outside [-1, 1]: the OpenGL
    // driver's own asin and acos err by up to 3.6e-4, its atan within 2^-16
    // (1 - x is exact near 1 and 1 + x near -1, where 1 - x * x is not).
    if (!shapes.functions.count("asin"))
        out += arcStandIn("asin", "atan(x / sqrt((1 - x) * (1 + x)))", integerStandIns);
    if (!shapes.functions.count("acos"))
        out += arcStandIn("acos", "2 * atan(sqrt((1 - x) / (1 + x)))", integerStandIns);
    // msad4, which glslang cannot compile: for each byte alignment i of
    // the eight source bytes (source.x's low byte first), the sum of the
    // absolute differences of the reference's four bytes and the four
    // source bytes from byte i, with the reference's zero bytes left out,
    // added to accum's component i (wrapping, as uint addition does).
    if (!shapes.functions.count("msad4")) {
        out += "uint d3d11gl_maskedSad(uint reference, uint window) { uint sum = 0; "
               "for (uint j = 0; j < 32; j += 8) { uint r = (reference >> j) & 255u; uint s = (window >> j) & 255u; "
               "sum += r == 0 ? 0u : (r > s ? r - s : s - r); } return sum; }\n"
               "uint4 d3d11gl_msad4(uint reference, uint2 source, uint4 accum) { return accum + uint4("
               "d3d11gl_maskedSad(reference, source.x), "
               "d3d11gl_maskedSad(reference, (source.x >> 8) | (source.y << 24)), "
               "d3d11gl_maskedSad(reference, (source.x >> 16) | (source.y << 16)), "
               "d3d11gl_maskedSad(reference, (source.x >> 24) | (source.y << 8))); }\n"
               "#define msad4 d3d11gl_msad4\n";
    }
    out += std::string("static float ") + unfoldedOne + " = 1;\n";
    return out;
}

// A pixel stage here renders one sample per pixel (no multisampled target),
// whose inputs are interpolated at the pixel's centre: its centroid and its
// sample lie there, so EvaluateAttributeCentroid and
// EvaluateAttributeAtSample give the input's own value. (glslang has no
// EvaluateAttributeCentroid, and its EvaluateAttributeAtSample needs the
// input variable itself, which its entry point copies into a local.) A
// program that defines a function of either name keeps its own.
std::string sampleEvaluationStandIns(const ProgramShapes& shapes, EShLanguage language)
{
    std::string out;
    if (language != EShLangFragment)
        return out;
    for (const char* type : {"float", "float2", "float3", "float4"}) {
        if (!shapes.functions.count("EvaluateAttributeCentroid"))
            out += std::string(type) + " EvaluateAttributeCentroid(" + type + " value) { return value; }\n";
        if (!shapes.functions.count("EvaluateAttributeAtSample"))
            out += std::string(type) + " EvaluateAttributeAtSample(" + type + " value, uint index) { return value; }\n";
    }
    return out;
}

// The render target's sample queries of a pixel stage of Shader Model 4.1
// or 5. The layer renders one sample per pixel (a texture of more samples is
// refused at its creation), so the count is 1, and the one sample of that
// pattern lies at the pixel's centre, (0, 0); an index out of range gives
// the zero vector too. The count is a uint1, as Direct3D's compiler gives
// it. The index is still evaluated, as a call's argument is. Elsewhere,
// and in a program that defines a function of either name, the calls are
// refused (parseCrashesRefused). The stand-ins' names read as the
// program's in messages (StandInNames.cpp).
std::string sampleQueryStandIns(const ProgramShapes& shapes, const std::string& target)
{
    if (target != "ps_4_1" && target != "ps_5_0")
        return std::string();
    if (shapes.functions.count("GetRenderTargetSampleCount") || shapes.functions.count("GetRenderTargetSamplePosition"))
        return std::string();
    return "uint1 d3d11gl_name_GetRenderTargetSampleCount() { return 1; }\n"
           "float2 d3d11gl_name_GetRenderTargetSamplePosition(int index) { return 0; }\n"
           "#define GetRenderTargetSampleCount d3d11gl_name_GetRenderTargetSampleCount\n"
           "#define GetRenderTargetSamplePosition d3d11gl_name_GetRenderTargetSamplePosition\n";
}

// HLSL's frexp and modf give the exponent or the whole part through an out
// parameter of the argument's float type, which Direct3D converts to an
// integer variable handed in its place. glslang 12 makes no pointer for
// such a converted argument: frexp then crashed its SPIR-V generator, and
// modf was refused. Overloads of both for integer out parameters take the
// float result and convert it. A program that defines a function of either
// name keeps its own, and none is added.
std::string integerOutParameterOverloads(const ProgramShapes& shapes)
{
    std::string out;
    for (const char* function : {"frexp", "modf"}) {
        if (shapes.functions.count(function))
            continue;
        for (const char* base : {"int", "uint"}) {
            for (const char* size : {"", "2", "3", "4"}) {
                const std::string x = std::string("float") + size, e = std::string(base) + size;
                out += x + " " + function + "(" + x + " x, out " + e + " e) { " + x + " f; " + x + " r = " + function
                    + "(x, f); e = " + e + "(f); return r; }\n";
            }
        }
    }
    return out;
}

// HLSL's asuint of a double gives its low and high words through two out
// parameters, and asdouble of two uint vectors makes a double of each pair
// of words; glslang 12 has neither (it refuses the first and says the
// second is not implemented). Both are defined here, on the words of one
// double (doubleWordsFunction), whose body the compiled tree's pass makes
// the unpacking of the double (makeDoubleWordsExact, IntegerMatrixCheck.h).
// Only a program that uses doubles has them; one that defines a function
// of either name keeps its own.
std::string doubleWordOverloads(const ProgramShapes& shapes)
{
    if (!shapes.usesDouble)
        return std::string();
    std::string out;
    out += std::string("uint2 ") + doubleWordsFunction + "(double d) { uint2 w; w = uint2(0, 0); return w; }\n";
    if (!shapes.functions.count("asuint")) {
        out += std::string("void asuint(double d, out uint lo, out uint hi) { uint2 w = ") + doubleWordsFunction
            + "(d); lo = w.x; hi = w.y; }\n";
    }
    if (!shapes.functions.count("asdouble")) {
        for (int n = 2; n <= 4; ++n) {
            const std::string words = "uint" + std::to_string(n), doubles = "double" + std::to_string(n);
            std::string elements;
            for (int k = 0; k < n; ++k)
                elements += std::string(k ? ", " : "") + "asdouble(lo[" + std::to_string(k) + "], hi["
                    + std::to_string(k) + "])";
            out += doubles + " asdouble(" + words + " lo, " + words + " hi) { return " + doubles + "(" + elements
                + "); }\n";
        }
    }
    return out;
}

// fma of doubles is fused (one rounding of a * b + c); the OpenGL
// driver's rounds the product first. The exact product is the rounded
// one p and its error (Dekker's product of halves of 26 bits); c + p is
// summed with its error (Knuth's sum), the two errors summed rounding to
// odd, and that added to the sum: rounding to odd keeps the one rounding
// of the last sum right (Boldo and Melquiond). Where a half would
// overflow or the product's error lie below the doubles' range, and for
// infinities and NaN, it is a * b + c.
// Only a program that uses doubles and names fma has it, and not one that
// defines fma or asdouble.
std::string fusedDoubleFma(const ProgramShapes& shapes, const std::string& program)
{
    if (!shapes.usesDouble || program.find("fma") == std::string::npos || shapes.functions.count("fma")
        || shapes.functions.count("asdouble"))
        return std::string();
    std::string out;
    out += "#define fma(a, b, c) d3d11gl_fma(a, b, c)\n"
           "double d3d11gl_fma(double a, double b, double c) { precise double p = a * b;"
           " if (!(abs(a) < 1e290 && abs(b) < 1e290 && abs(p) < 1e290 && abs(c) < 1e300 && (p == 0 || abs(p) > 1e-270)))"
           " return p + c;"
           " precise double ta = 134217729.0 * a; precise double ah = ta - (ta - a); precise double al = a - ah;"
           " precise double tb = 134217729.0 * b; precise double bh = tb - (tb - b); precise double bl = b - bh;"
           " precise double ul = ((ah * bh - p) + ah * bl + al * bh) + al * bl;"
           " precise double th = c + p; precise double tz = th - c; precise double tl = (c - (th - tz)) + (p - tz);"
           " precise double s = tl + ul; precise double sz = s - tl; precise double e = (tl - (s - sz)) + (ul - sz);"
           " if (e != 0) { uint2 w = " + std::string(doubleWordsFunction) + "(s); uint lo = w.x, hi = w.y; if ((lo & 1u) == 0u) {"
           " if ((e > 0) == (s > 0)) { lo += 1u; hi += lo == 0u ? 1u : 0u; }"
           " else { hi -= lo == 0u ? 1u : 0u; lo -= 1u; } s = asdouble(lo, hi); } }"
           " return th + s; }\n";
    for (int n = 2; n <= 4; ++n) {
        const std::string type = "double" + std::to_string(n);
        out += type + " d3d11gl_fma(" + type + " a, " + type + " b, " + type + " c) { " + type
            + " r; for (int k = 0; k < " + std::to_string(n) + "; ++k) r[k] = d3d11gl_fma(a[k], b[k], c[k]); return r; }\n";
    }
    for (int r = 2; r <= 4; ++r) {
        for (int c = 2; c <= 4; ++c) {
            const std::string type = "double" + std::to_string(r) + "x" + std::to_string(c);
            out += type + " d3d11gl_fma(" + type + " a, " + type + " b, " + type + " c) { " + type
                + " m; for (int r = 0; r < " + std::to_string(r)
                + "; ++r) m[r] = d3d11gl_fma(a[r], b[r], c[r]); return m; }\n";
        }
    }
    return out;
}

// Overloads of Direct3D's that glslang 12 lacks: noise of a scalar,
// normalize of a scalar (of a float1), x * rsqrt(x * x) as of a vector, and refract of a vector by a
// scalar normal, which stands for a vector of it, of vectors of two
// sizes, of a vector ratio (its first component), and of scalars. A program that defines a
// function of either name keeps its own.
std::string scalarOverloads(const ProgramShapes& shapes)
{
    std::string out;
    // The identity an integer literal index glslang finds out of range goes
    // through (LineFixes.h), which legalization folds.
    out += "int " + constantIndexName + "(int i) { return i; }\n";
    if (!shapes.functions.count("normalize"))
        out += "float normalize(float x) { return x * rsqrt(x * x); }\n";
    // noise of a scalar, which glslang finds two overloads for, and of
    // vectors: a call the entry point reaches is refused before the parse
    // (stageEntryRefused), so these only type the calls of functions left
    // out, and are never run.
    if (!shapes.functions.count("noise"))
        out += "float noise(float x) { return 0; }\nfloat noise(float2 x) { return 0; }\n"
               "float noise(float3 x) { return 0; }\nfloat noise(float4 x) { return 0; }\n";
    if (!shapes.functions.count("refract")) {
        // Also vectors of two sizes, both truncated to the shorter: each
        // mix is an exact overload, of which glslang would otherwise find
        // none or two.
        for (int size = 2; size <= 4; ++size) {
            const std::string type = "float" + std::to_string(size);
            for (int normal = 1; normal <= 4; ++normal) {
                if (normal == size)
                    continue;
                const std::string n = normal == 1 ? "float" : "float" + std::to_string(normal);
                const std::string result = normal == 1 || normal > size ? type : n;
                out += result + " refract(" + type + " i, " + n + " n, float eta) { return refract((" + result
                    + ")i, (" + result + ")n, eta); }\n";
            }
            // A vector ratio: its first component.
            for (int ratio = 2; ratio <= 4; ++ratio)
                out += type + " refract(" + type + " i, " + type + " n, float" + std::to_string(ratio)
                    + " eta) { return refract(i, n, eta.x); }\n";
        }
        // Of scalars, as of vectors: 0 where the ray is reflected whole.
        out += "float refract(float i, float n, float eta) { float c = n * i; float k = 1 - eta * eta * (1 - c * c); "
               "return k < 0 ? 0 : eta * i - (eta * c + sqrt(k)) * n; }\n";
    }
    return out;
}

// glslang 12 folds fmod of constants as GLSL's mod, whose result takes the
// sign of the divisor: fmod(-7.5, 2.0) gave 0.5 where Direct3D gives -1.5.
// HLSL's fmod takes the dividend's sign, x - y * trunc(x / y), as its
// remainder of values read at run time already does (useTruncatingRemainders).
// A call of a function of the program is never folded, so fmod is defined
// as one for every float type (glslang then finds no intrinsic of that name
// for the others); a program that defines its own keeps it. Of a divisor 0,
// 0 * trunc(x / 0) is NaN, and so is the remainder; but legalization and the
// OpenGL driver fold a product by a constant 0 to 0 (fmod(1.0, 0.0) gave 1),
// so a zero divisor gives NaN by a choice of its own. A boolean matrix (as
// the parse without stand-ins holds it) computes in floats of its elements.
std::string truncatingFmod(const ProgramShapes& shapes, bool integerStandIns)
{
    if (shapes.functions.count("fmod"))
        return std::string();
    std::string out;
    for (const char* type : {"float", "float2", "float3", "float4"})
        out += std::string(type) + " fmod(" + type + " x, " + type + " y) { return y == 0 ? (" + type
            + ")asfloat(0x7fc00000u) : x - y * trunc(x / y); }\n";
    // A matrix row by row, as vectors.
    for (int r = 2; r <= 4; ++r) {
        for (int c = 2; c <= 4; ++c) {
            const std::string type = "float" + std::to_string(r) + "x" + std::to_string(c);
            out += type + " fmod(" + type + " x, " + type + " y) { " + type + " m; for (int r = 0; r < "
                + std::to_string(r) + "; ++r) m[r] = fmod(x[r], y[r]); return m; }\n";
            const std::string booleans = "bool" + std::to_string(r) + "x" + std::to_string(c);
            if (!integerStandIns)
                out += type + " fmod(" + booleans + " x, " + booleans + " y) { return fmod((" + type + ")x, (" + type
                    + ")y); }\n";
        }
    }
    return out;
}

// A name given twice keeps its later value, as Direct3D's compiler does
// (glslang's preprocessor would reject the redefinition).
std::string macroPreamble(const CompileRequest& request)
{
    std::string out;
    for (const auto& [name, value] : request.macros)
        out += "#undef " + name + "\n#define " + name + " " + value + "\n";
    return out;
}

// D3DCOMPILE_PACK_MATRIX_ROW_MAJOR packs by rows every matrix whose
// declaration, typedef or a `#pragma pack_matrix` of the program does not
// say otherwise: the packing a pragma before the program's first line sets.
// Given in the parse's preamble, it reaches glslang's defaults as the
// program's own pragmas do, and no line of the program moves. Given with
// D3DCOMPILE_PACK_MATRIX_COLUMN_MAJOR, the column flag stands.
bool rowMajorByDefault(const CompileRequest& request)
{
    return (request.flags & D3DCOMPILE_PACK_MATRIX_ROW_MAJOR) != 0
        && (request.flags & D3DCOMPILE_PACK_MATRIX_COLUMN_MAJOR) == 0;
}

std::string packingPreamble(const CompileRequest& request)
{
    return rowMajorByDefault(request) ? "#pragma pack_matrix(row_major)\n" : "";
}

// The program's packing pragmas, after the packing the flags set.
std::vector<MatrixPackingPragma> packingPragmas(const CompileRequest& request, const std::string& program)
{
    std::vector<MatrixPackingPragma> pragmas = matrixPackingPragmas(program);
    if (rowMajorByDefault(request))
        pragmas.insert(pragmas.begin(), MatrixPackingPragma{0, true, true});
    return pragmas;
}

EShMessages messageRules()
{
    return EShMessages(EShMsgSpvRules | EShMsgReadHlsl | EShMsgHlslLegalization);
}

// One stage's glslang shader object, set up as every compile needs it.
struct StageShader {
    StageShader(const CompileRequest& request, EShLanguage language, const char* name, std::string preambleText)
        : shader(language), preamble(std::move(preambleText)), source(request.source.data()),
          length(int(request.source.size())), sourceName(name)
    {
        shader.setStringsWithLengthsAndNames(&source, &length, &sourceName, 1);
        shader.setPreamble(preamble.c_str());
        shader.setEntryPoint(request.entryPoint.c_str());
        shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientOpenGL, 100);
        shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
        shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
        shader.setEnvTargetHlslFunctionality1();
        shader.setHlslIoMapping(true);
        // A pixel stage's SV_Position.w is the vertex's w, where OpenGL's
        // gl_FragCoord.w is its reciprocal.
        shader.setDxPositionW(true);
        shader.setAutoMapBindings(true);
        shader.setShiftBinding(glslang::EResTexture, textureBindingBase);
        shader.setShiftBinding(glslang::EResSampler, samplerBindingBase);
        shader.setShiftBinding(glslang::EResUbo, cbufferBindingBase);
        shader.setShiftBinding(glslang::EResImage, uavBindingBase);
        shader.setShiftBinding(glslang::EResSsbo, uavBindingBase);
        shader.setShiftBinding(glslang::EResUav, uavBindingBase);
    }

    glslang::TShader shader;
    std::string preamble;
    const char* source;
    int length;
    const char* sourceName;
};

// glslang's process-wide tables, made once; the helper never finalises them.
void initialiseGlslangOnce()
{
    static const bool initialised = glslang::InitializeProcess();
    (void)initialised;
}

// glslang hands the HLSL attribute evaluations (EvaluateAttributeSnapped,
// its offset made a float one of 1/16 pixel steps) a loaded value where
// SPIR-V wants the input variable's pointer; legalization's interpolation
// fixup replaces the load by the variable once inlining has brought the
// entry point's inputs to the call, so validation, which refuses the value,
// cannot run before it.
bool interpolatesValues(const std::vector<uint32_t>& spirv)
{
    constexpr size_t headerWords = 5;
    for (size_t at = headerWords; at < spirv.size();) {
        uint32_t words = spirv[at] >> 16;
        uint32_t opcode = spirv[at] & 0xFFFFu;
        if (words == 0 || at + words > spirv.size())
            return false;
        if (opcode == spv::OpExtInst && words >= 5
            && (spirv[at + 4] == GLSLstd450InterpolateAtCentroid || spirv[at + 4] == GLSLstd450InterpolateAtSample
                || spirv[at + 4] == GLSLstd450InterpolateAtOffset))
            return true;
        at += words;
    }
    return false;
}

// Legalization as SPIRV-Tools defines it for HLSL (inlining, scalar
// replacement, dead code removal), after validation. HLSL passes buffers to
// functions, which logical SPIR-V allows only once inlining has removed the
// calls, so validation takes pointers of any storage class as arguments
// until then ("Invalid storage class for pointer operand").
bool legalize(std::vector<uint32_t>& spirv, std::string& error)
{
    spvtools::Optimizer optimizer(SPV_ENV_OPENGL_4_5);
    optimizer.SetMessageConsumer([&error](spv_message_level_t level, const char*, const spv_position_t&, const char* m) {
        if (level <= SPV_MSG_ERROR && error.empty())
            error = m;
    });
    optimizer.RegisterLegalizationPasses();
    spvtools::ValidatorOptions validation;
    validation.SetRelaxLogicalPointer(true);
    spvtools::OptimizerOptions options;
    options.set_validator_options(validation);
    options.set_run_validator(!interpolatesValues(spirv));
    std::vector<uint32_t> out;
    if (!optimizer.Run(spirv.data(), spirv.size(), &out, options))
        return false;
    spirv = std::move(out);
    return true;
}

// HLSL's % on integers and floats and its fmod() truncate (the result takes
// the sign of the dividend: -7 % 4 is -3), but glslang 12 translates both to
// SPIR-V's OpSMod / OpFMod, whose result takes the sign of the divisor (1).
// HLSL has no operation of those semantics, so every such instruction in a
// module made from HLSL becomes the remainder instruction with the same operands.
void useTruncatingRemainders(std::vector<uint32_t>& spirv)
{
    constexpr size_t headerWords = 5;
    for (size_t at = headerWords; at < spirv.size();) {
        uint32_t words = spirv[at] >> 16;
        uint32_t opcode = spirv[at] & 0xFFFFu;
        if (opcode == spv::OpSMod)
            spirv[at] = (words << 16) | spv::OpSRem;
        else if (opcode == spv::OpFMod)
            spirv[at] = (words << 16) | spv::OpFRem;
        if (words == 0)
            break;
        at += words;
    }
}

// glslang 12 leaves an input of a structure without members (a geometry
// stage's `point Empty p[1]`) out of the entry point's interface while its
// wrapper still reads it, which SPIR-V validation refuses. Every input and
// output variable of the module belongs to its one entry point, so each one
// missing from the interface is added to it; legalization then drops those
// that nothing reads.
void listEveryInterfaceVariable(std::vector<uint32_t>& spirv)
{
    constexpr size_t headerWords = 5;
    size_t entryAt = 0;
    std::vector<uint32_t> variables;
    for (size_t at = headerWords; at < spirv.size();) {
        uint32_t words = spirv[at] >> 16;
        uint32_t opcode = spirv[at] & 0xFFFFu;
        if (words == 0 || at + words > spirv.size())
            return;
        if (opcode == spv::OpEntryPoint) {
            if (entryAt)
                return; // more than one entry point: not a module of ours
            entryAt = at;
        } else if (opcode == spv::OpFunction) {
            break; // global variables come before the first function
        } else if (opcode == spv::OpVariable && words >= 4
            && (spirv[at + 3] == spv::StorageClassInput || spirv[at + 3] == spv::StorageClassOutput)) {
            variables.push_back(spirv[at + 2]);
        }
        at += words;
    }
    if (!entryAt)
        return;
    uint32_t words = spirv[entryAt] >> 16;
    // The interface follows the name, a NUL-terminated string in words.
    size_t interface = entryAt + 3;
    while (interface < entryAt + words && (spirv[interface] >> 24) != 0)
        ++interface;
    ++interface;
    if (interface > entryAt + words)
        return;
    const auto listed = spirv.begin() + long(interface), end = spirv.begin() + long(entryAt + words);
    std::vector<uint32_t> missing;
    for (uint32_t id : variables)
        if (std::find(listed, end, id) == end)
            missing.push_back(id);
    if (missing.empty())
        return;
    spirv.insert(spirv.begin() + long(entryAt + words), missing.begin(), missing.end());
    spirv[entryAt] = ((words + uint32_t(missing.size())) << 16) | spv::OpEntryPoint;
}

// glslang 12 splits the members of an entry point's structure parameters
// and results into inputs and outputs of their own, system values among
// them, at any depth; but a member structure's type (`struct { float4 t :
// TEXCOORD; float4 p : SV_Position; } m;`), which only the copies inside
// the stage use, keeps the built-in decoration of its system value beside
// members of none, which SPIR-V validation refuses. On a structure that no
// input or output variable holds such a decoration says nothing: those of
// structures that mix them are dropped.
void dropBuiltInsOfInnerStructures(std::vector<uint32_t>& spirv)
{
    constexpr size_t headerWords = 5;
    std::map<uint32_t, uint32_t> members;             // structure -> its member count
    std::map<uint32_t, std::vector<size_t>> builtIns; // structure -> its OpMemberDecorate BuiltIn
    std::map<uint32_t, uint32_t> pointees, elements;  // pointer -> pointee, array -> element
    std::set<uint32_t> held;                          // types of input and output variables
    for (size_t at = headerWords; at < spirv.size();) {
        const uint32_t words = spirv[at] >> 16, opcode = spirv[at] & 0xFFFFu;
        if (words == 0 || at + words > spirv.size())
            return;
        if (opcode == spv::OpFunction)
            break;
        if (opcode == spv::OpMemberDecorate && words >= 4 && spirv[at + 3] == spv::DecorationBuiltIn)
            builtIns[spirv[at + 1]].push_back(at);
        else if (opcode == spv::OpTypeStruct && words >= 2)
            members[spirv[at + 1]] = words - 2;
        else if (opcode == spv::OpTypePointer && words >= 4)
            pointees[spirv[at + 1]] = spirv[at + 3];
        else if ((opcode == spv::OpTypeArray || opcode == spv::OpTypeRuntimeArray) && words >= 3)
            elements[spirv[at + 1]] = spirv[at + 2];
        else if (opcode == spv::OpVariable && words >= 4
            && (spirv[at + 3] == spv::StorageClassInput || spirv[at + 3] == spv::StorageClassOutput)) {
            uint32_t type = pointees.count(spirv[at + 1]) ? pointees[spirv[at + 1]] : 0;
            while (elements.count(type))
                type = elements[type];
            held.insert(type);
        }
        at += words;
    }
    std::set<size_t> dropped;
    for (const auto& [structure, decorations] : builtIns)
        if (!held.count(structure) && members.count(structure) && decorations.size() < members[structure])
            dropped.insert(decorations.begin(), decorations.end());
    if (dropped.empty())
        return;
    std::vector<uint32_t> out(spirv.begin(), spirv.begin() + long(headerWords));
    for (size_t at = headerWords; at < spirv.size();) {
        const uint32_t words = spirv[at] >> 16;
        if (!dropped.count(at))
            out.insert(out.end(), spirv.begin() + long(at), spirv.begin() + long(at + words));
        at += words;
    }
    spirv = std::move(out);
}

// The program as the compiler sees it: the stage file with every included
// file in it, the request's macros expanded, only the live branches of each
// conditional and no comments. glslang's preprocessor marks where each file
// begins and goes on with `#line N "file"`, so that the parse of the
// program names each message by the user's file and line.
struct PreprocessedProgram {
    bool ok = false;
    std::string text;
    std::string infoLog; // why it failed
    SourceTexts sources; // each file as it stands, by the name messages carry
};

PreprocessedProgram preprocessProgram(const CompileRequest& request, EShLanguage language, const char* name)
{
    CompileRequest prepared = request;
    prepared.source = withFinalLineBreak(prepareForGlslang(request.source));
    StageShader stage(prepared, language, name, macroPreamble(request));
    FileIncluder includer(request);
    PreprocessedProgram program;
    program.ok = stage.shader.preprocess(
        GetDefaultResources(), 110, ENoProfile, false, false, messageRules(), &program.text, includer);
    program.infoLog = stage.shader.getInfoLog();
    if (!includer.tooDeep().empty())
        program.infoLog = withIncludeTooDeep(program.infoLog, includer.tooDeep());
    program.sources = includer.included();
    program.sources[name] = request.source;
    return program;
}

// "ERROR: name:line: 'f' : no matching overloaded function found": the
// name, line and function of each such line of glslang's log.
std::vector<SourceRewriter::Cast> unmatchedCalls(const std::string& infoLog)
{
    static const std::string marker = "' : no matching overloaded function found";
    std::vector<SourceRewriter::Cast> out;
    std::istringstream in(infoLog);
    std::string line;
    while (std::getline(in, line)) {
        size_t end = line.find(marker);
        if (line.rfind("ERROR: ", 0) != 0 || end == std::string::npos)
            continue;
        size_t lineEnd = line.rfind(": '", end);
        auto location = logLineLocation(line, lineEnd);
        if (!location)
            continue;
        out.push_back({location->first, location->second, line.substr(lineEnd + 3, end - lineEnd - 3)});
    }
    return out;
}

// Errors of glslang's log that Direct3D would not give because it converts a
// structure to one of another type with the same members: each with the
// name and line it is on, and the conversion asked of SourceRewriter.
struct StructMismatch {
    std::string file;
    int line = 0;
    SourceRewriter::Conversion kind = SourceRewriter::Conversion::Return;
    std::string function;
};

std::vector<StructMismatch> structMismatches(const std::string& infoLog)
{
    using Conversion = SourceRewriter::Conversion;
    std::vector<StructMismatch> out;
    for (const auto& call : unmatchedCalls(infoLog))
        out.push_back({call.file, call.line, Conversion::Arguments, call.function});
    static const struct {
        const char* text;
        Conversion kind;
    } kinds[] = {
        {"'return' : type does not match", Conversion::Return},
        {"'=' :  cannot convert from ", Conversion::Assignment},
        {"'' : could not create assignment", Conversion::Assignment},
    };
    std::istringstream in(infoLog);
    std::string line;
    while (std::getline(in, line)) {
        for (const auto& k : kinds) {
            size_t at = errorMessageAt(line, k.text);
            if (at == std::string::npos)
                continue;
            if (k.kind == Conversion::Assignment && k.text[1] == '=' && line.find("structure{", at) == std::string::npos)
                continue;
            auto location = logLineLocation(line, at - 2);
            if (!location)
                continue;
            out.push_back({location->first, location->second, k.kind, std::string()});
        }
    }
    return out;
}

// The name the functions that share the entry point's name take while the
// entry point is compiled (see SourceRewriter::chooseEntryOverload).
std::string entryOverloadStandIn(const std::string& entry) { return entry + "_d3d11gl_overload"; }

// The name the entry point's prototypes and calls take where the program
// calls it after a prototype.
std::string entryCallStandIn(const std::string& entry) { return entry + "_d3d11gl_called"; }

// Messages name the overloads of the entry point that SourceRewriter renamed
// as the source does.
std::string withEntryOverloadsNamed(std::string log, const std::string& entry)
{
    for (const std::string& standIn : {entryOverloadStandIn(entry), entryCallStandIn(entry)})
        for (size_t at = log.find(standIn); at != std::string::npos; at = log.find(standIn, at + entry.size()))
            log.replace(at, standIn.size(), entry);
    return log;
}

// A global's initializer runs before the entry point's body, but glslang 12
// counts the calls it makes as made by the function parsed last; the rewrite
// gives such a global an empty function of its own just before it (see
// globalInitializerCallerEdits). The entry point is made that function's
// caller, so that linking keeps the functions an initializer calls: it drops
// every function the entry point does not reach, and code for a call of a
// dropped function crashed the SPIR-V generator.
void reachGlobalInitializerCalls(glslang::TIntermediate& intermediate)
{
    TIntermNode* root = intermediate.getTreeRoot();
    if (!root || !root->getAsAggregate() || intermediate.getEntryPointMangledName().empty())
        return;
    const glslang::TString entry(intermediate.getEntryPointMangledName().c_str());
    TInfoSink unused;
    for (TIntermNode* node : root->getAsAggregate()->getSequence()) {
        glslang::TIntermAggregate* function = node->getAsAggregate();
        if (function && function->getOp() == glslang::EOpFunction
            && function->getName().compare(0, globalInitializerCallerPrefix.size(), globalInitializerCallerPrefix.data())
                == 0)
            intermediate.addToCallGraph(unused, entry, function->getName());
    }
}

// True when the program names an integer or boolean matrix type.
bool usesIntegerMatrices(const std::vector<rewriting::Token>& tokens)
{
    static const std::set<std::string> floatElements = {"float", "half", "double", "min16float", "min10float"};
    for (size_t k = 0; k < tokens.size(); ++k) {
        const rewriting::Token& t = tokens[k];
        if (t.kind != rewriting::Token::Ident)
            continue;
        if (IntegerMatrix m; integerMatrixType(t.text, m))
            return true;
        if (t.text == "matrix" && k + 2 < tokens.size() && tokens[k + 1].text == "<"
            && !floatElements.count(tokens[k + 2].text))
            return true;
    }
    return false;
}

// The errors of the parse with integer matrix types, where the parse with
// their stand-ins found none: the program cannot be checked, and is refused,
// each error naming the program's construct at its line as glslang does.
std::string integerMatrixParseRefusal(const std::string& infoLog)
{
    std::string out;
    std::istringstream in(infoLog);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("ERROR: ", 0) == 0 && line.find(": '") != std::string::npos)
            out += line + "\n";
    if (out.empty())
        out = "ERROR: the program's integer or boolean matrices cannot be compiled\n";
    return out;
}

// True when the program names a matrix type of one row or one column, or
// a matrix template that may be one.
bool usesVectorMatrices(const std::vector<rewriting::Token>& tokens)
{
    for (const rewriting::Token& t : tokens)
        if (t.kind == rewriting::Token::Ident && (t.text == "matrix" || rewriting::isVectorMatrixType(t.text)))
            return true;
    return false;
}

// A construct the rewrite left as written, which the compile refuses: its
// text (empty when there is none), where it stands in the rewritten program
// and why it is refused.
struct LeftAsWritten {
    std::string text;
    size_t at = 0;
    std::string message;
};

// The refusal of what `find` finds left in the rewritten program, in
// glslang's log form; empty when it finds nothing. The rewrite keeps the
// program's lines, and its line markers name the file and line each comes
// from.
std::string leftAsWrittenRefusal(const std::string& program, const char* name, const SourceRewriter& rewriter,
    const SourceFacts& facts, const std::string& shownName, const SourceTexts& sources,
    const std::function<LeftAsWritten(const rewriting::FileContext&)>& find)
{
    const std::string rewritten = rewriter.rewrite(program, name);
    const std::vector<rewriting::Token> tokens = rewriting::lex(rewritten).code;
    const rewriting::NameTable names(tokens);
    const std::set<std::string> none;
    const rewriting::FileContext context{rewritten, tokens, names, facts, rewriter.shapes(), none};
    const LeftAsWritten left = find(context);
    if (left.text.empty())
        return std::string();
    const long at = long(std::min(left.at, rewritten.size()));
    const int line = 1 + int(std::count(rewritten.begin(), rewritten.begin() + at, '\n'));
    auto [file, fileLine] = ProgramLines(program, name).origin(line);
    return rewriteDiagnostics(
        "ERROR: " + file + ":" + std::to_string(fileLine) + ": '" + left.text + "' : " + left.message + "\n",
        shownName, unnamedSource, sources);
}

// The rewrite makes the accesses of matrices of one row or one column
// those of the vectors standing for them, by the types the table of names
// gives. An access still as written in the rewritten program is one whose
// type the rewrite could not tell (mul of a single row or column by an
// expression of unknown type, arithmetic of one with a larger matrix that
// the operator does not take whole): it is refused, naming it, since the
// vector would give another value.
std::string vectorMatrixAccessRefusal(const std::string& program, const char* name, const SourceRewriter& rewriter,
    const SourceFacts& facts, const std::string& shownName, const SourceTexts& sources)
{
    auto find = [](const rewriting::FileContext& c) {
        const rewriting::UnrewrittenAccess access = rewriting::unrewrittenVectorMatrixAccess(c);
        return LeftAsWritten{access.text, access.at,
            !access.message.empty() ? access.message
                                    : "an index, swizzle or mul of a matrix of one row or one column is not supported "
                                      "where mul's other operand is an expression whose type the layer cannot tell; "
                                      "cast the operand"};
    };
    return leftAsWrittenRefusal(program, name, rewriter, facts, shownName, sources, find);
}

// The rewrite makes each element of a sampler array a sampler of its own; a
// use it leaves (the array whole, an element chosen at run time outside a
// call's arguments) names the array and the form; glslang would call the
// array undeclared.
std::string samplerArrayRefusal(const std::string& program, const char* name, const SourceRewriter& rewriter,
    const SourceFacts& facts, const std::string& shownName, const SourceTexts& sources)
{
    auto find = [&](const rewriting::FileContext& c) {
        const rewriting::UnrewrittenSamplerUse use =
            rewriting::unrewrittenSamplerArrayUse(c, rewriter.samplerArrays());
        return LeftAsWritten{use.text, use.at, use.message};
    };
    return leftAsWrittenRefusal(program, name, rewriter, facts, shownName, sources, find);
}

// An array of structured, append, consume or byte-address buffers is not
// carried through glslang 12's parse (it crashes, or takes the elements'
// methods for the array's): its first use is refused, naming it, a global's
// anywhere, an entry point parameter's in the entry point. One the program
// never uses compiles, as it takes no register.
std::string bufferArrayRefusal(const std::string& program, const char* name, const SourceRewriter& rewriter,
    const SourceFacts& facts, const std::string& shownName, const SourceTexts& sources, const std::string& entry)
{
    static const std::set<std::string> bufferKinds = {"StructuredBuffer", "RWStructuredBuffer",
        "AppendStructuredBuffer", "ConsumeStructuredBuffer", "ByteAddressBuffer", "RWByteAddressBuffer",
        "RasterizerOrderedStructuredBuffer", "RasterizerOrderedByteAddressBuffer"};
    std::set<std::string> arrays;
    for (const auto& [variable, declared] : facts.variables)
        if (bufferKinds.count(declared.typeName.substr(0, declared.typeName.find('<')))
            && (declared.elements > 0 || declared.registers > 1))
            arrays.insert(variable);
    std::set<std::string> parameters;
    if (auto declarations = facts.semantics.find(entry); declarations != facts.semantics.end())
        for (const std::vector<DeclaredSemantic>& declaration : declarations->second)
            for (size_t k = 1; k < declaration.size(); ++k)
                if (bufferKinds.count(declaration[k].typeName.substr(0, declaration[k].typeName.find('<')))
                    && declaration[k].dimensions > 0)
                    parameters.insert(declaration[k].name);
    if (arrays.empty() && parameters.empty())
        return std::string();
    static const char* const message
        = "arrays of structured and byte-address buffers are not supported; declare one buffer per register";
    auto find = [&](const rewriting::FileContext& c) {
        std::map<std::string, int> seen;
        for (const rewriting::Token& t : c.tokens)
            if (t.kind == rewriting::Token::Ident && arrays.count(t.text) && seen[t.text]++ > 0)
                return LeftAsWritten{t.text, t.begin, message};
        // A parameter's first mention is its declaration.
        for (const rewriting::FunctionSpan& f : c.names.functionSpans()) {
            if (f.name != entry || f.body == std::string::npos)
                continue;
            std::map<std::string, int> mentioned;
            for (size_t k = f.open; k < f.end && k < c.tokens.size(); ++k) {
                const rewriting::Token& t = c.tokens[k];
                if (t.kind == rewriting::Token::Ident && parameters.count(t.text) && mentioned[t.text]++ > 0)
                    return LeftAsWritten{t.text, t.begin, message};
            }
        }
        return LeftAsWritten{};
    };
    return leftAsWrittenRefusal(program, name, rewriter, facts, shownName, sources, find);
}

// One parse of the program as rewritten; keeps what glslang keeps pointers to.
struct Parse {
    CompileRequest request;
    std::unique_ptr<StageShader> stage;
    bool parsed = false;
    std::string infoLog;
    // The first parse's errors of constant indices out of range, whose
    // indices were made opaque for the parse: they stand where legalization
    // keeps such an index (constantIndexOutOfRange).
    std::string deferredIndexErrors;
};

// The definitions of `definitions` (one function a line) whose function
// `program` calls: the front end's functions of products and determinants
// are many, and a program calls few of them or none.
std::string definitionsCalled(const std::string& definitions, const std::string& program)
{
    std::string out;
    std::istringstream lines(definitions);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t open = line.find('(');
        const size_t space = open == std::string::npos ? open : line.rfind(' ', open);
        if (space == std::string::npos)
            continue;
        if (program.find(line.substr(space + 1, open - space)) != std::string::npos)
            out += line + "\n";
    }
    return out;
}

std::unique_ptr<Parse> parseRewritten(const CompileRequest& original, const std::string& program, EShLanguage language,
    const char* name, const SourceRewriter& rewriter, bool integerStandIns = true, const std::string& declarations = {})
{
    auto parse = std::make_unique<Parse>();
    parse->request = original;
    int conflict = 0;
    parse->request.source = rewriter.rewrite(program, name, conflict);
    if (conflict > 0) {
        // Two rewrites of the same text: refused, as neither alone is right.
        auto [file, line] = ProgramLines(program, name).origin(conflict);
        parse->infoLog = "ERROR: " + file + ":" + std::to_string(line)
            + ": '' : this line needs two rewrites of the same code, which the HLSL front end cannot combine\n";
        return parse;
    }
    parse->stage = std::make_unique<StageShader>(parse->request, language, name,
        packingPreamble(original) + matrixStandIns(integerStandIns)
            + intrinsicStandIns(rewriter.shapes(), integerStandIns)
            + sampleEvaluationStandIns(rewriter.shapes(), language)
            + sampleQueryStandIns(rewriter.shapes(), original.target)
            + integerOutParameterOverloads(rewriter.shapes()) + doubleWordOverloads(rewriter.shapes())
            + fusedDoubleFma(rewriter.shapes(), parse->request.source)
            + scalarOverloads(rewriter.shapes())
            + truncatingFmod(rewriter.shapes(), integerStandIns)
            + matrixSwizzleFunctions(rewriter.shapes())
            + definitionsCalled(rewriting::outerProductFunctions(), parse->request.source)
            + rewriting::singleRowOrColumnCastFunctions(parse->request.source, integerStandIns)
            + (integerStandIns ? std::string() : integerMulDeclarations()) + declarations
            + integerMatrixCalls(rewriter.integerMatrixCalls(), integerStandIns));
    // Its files are in it already: no include is left to find.
    parse->parsed = parse->stage->shader.parse(GetDefaultResources(), 110, ENoProfile, false, false, messageRules());
    if (parse->parsed) {
        convertSpreadScalars(*parse->stage->shader.getIntermediate());
        reachGlobalInitializerCalls(*parse->stage->shader.getIntermediate());
    }
    parse->infoLog = withEntryOverloadsNamed(parse->stage->shader.getInfoLog(), original.entryPoint);
    return parse;
}

// The column (from 1) of the first call of `function` on line `line` of
// `file` in `sources`, or 1 when there is none.
int callColumn(const SourceTexts& sources, const std::string& file, int line, const std::string& function)
{
    auto source = sources.find(file);
    if (source == sources.end() || function.empty())
        return 1;
    const std::string& all = source->second;
    size_t start = 0;
    for (int n = 1; n < line; ++n) {
        start = all.find('\n', start);
        if (start == std::string::npos)
            return 1;
        ++start;
    }
    const size_t end = all.find('\n', start);
    const std::string text = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    auto isNameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t at = text.find(function); at != std::string::npos; at = text.find(function, at + 1)) {
        size_t after = at + function.size();
        while (after < text.size() && text[after] == ' ')
            ++after;
        if ((at == 0 || !isNameChar(text[at - 1])) && after < text.size() && text[after] == '(')
            return int(at) + 1;
    }
    return 1;
}

// Parses the program; where a call finds no function because Direct3D would
// truncate a vector argument to a scalar parameter, parses again with those
// arguments cast, and warns of the truncation as Direct3D does. When a cast
// does not help, the first parse's messages stand. glslang's log names the
// user's files and lines; each repair it asks for is made on the lines of
// the program that hold that line.
std::unique_ptr<Parse> parseStage(const CompileRequest& request, const PreprocessedProgram& preprocessed,
    EShLanguage language, const char* name, SourceRewriter& rewriter)
{
    const std::string& program = preprocessed.text;
    const ProgramLines lines(program, name);
    // Columns are those of the files, not of the program as parsed.
    auto shown = [&](std::unique_ptr<Parse> parse) {
        parse->infoLog = lines.withSourceColumns(parse->infoLog, parse->request.source, preprocessed.sources);
        return parse;
    };
    std::unique_ptr<Parse> first = parseRewritten(request, program, language, name, rewriter);
    std::unique_ptr<Parse> latest;
    // Each parse stops at its first unmatched call or empty member
    // declaration; a few rounds cover a stage.
    for (int round = 0; round < 64; ++round) {
        const Parse& last = latest ? *latest : *first;
        if (last.parsed)
            break;
        bool added = false;
        for (const auto& call : unmatchedCalls(last.infoLog))
            for (int at : lines.linesOf(call.file, call.line))
                added = rewriter.castScalarArguments(name, at, call.function) || added;
        if (TextPosition at; findEmptyMemberDeclaration(last.infoLog, at))
            for (int line : lines.linesOf(at.file, at.line))
                added = rewriter.dropEmptyDeclaration({name, line, at.column}) || added;
        for (LineFix fix : lineFixesFor(last.infoLog)) {
            for (int at : lines.linesOf(fix.file, fix.line)) {
                LineFix onProgram = fix;
                onProgram.file = name;
                onProgram.line = at;
                added = rewriter.fixLine(onProgram) || added;
            }
        }
        for (const auto& mismatch : structMismatches(last.infoLog))
            for (int at : lines.linesOf(mismatch.file, mismatch.line))
                added = rewriter.convertStructures(name, at, mismatch.kind, mismatch.function) || added;
        if (!added)
            break;
        latest = parseRewritten(request, program, language, name, rewriter);
    }
    if (!latest)
        return shown(std::move(first));
    if (!latest->parsed) {
        // A cast that made things no better: the call's own error stands.
        for (const auto& call : unmatchedCalls(latest->infoLog))
            for (const auto& cast : rewriter.casts())
                if (lines.origin(cast.line) == std::make_pair(call.file, call.line))
                    return shown(std::move(first));
        // A call renamed for an integer matrix that still finds no function
        // is named as the program wrote it.
        const std::string renamed = integerMatrixCallName("");
        for (size_t at = latest->infoLog.find(renamed); at != std::string::npos; at = latest->infoLog.find(renamed, at))
            latest->infoLog.erase(at, renamed.size());
        // So does a conversion of structures that did not help.
        if (rewriter.convertsStructures() && latest->infoLog.find("d3d11gl_as_") != std::string::npos)
            return shown(std::move(first));
    }
    std::string warnings;
    for (const auto& cast : rewriter.casts()) {
        auto [file, line] = lines.origin(cast.line);
        warnings += "WARNING: " + file + ":" + std::to_string(line) + ":"
            + std::to_string(callColumn(preprocessed.sources, file, line, cast.function))
            + ": X3206: implicit truncation of vector type\n";
    }
    latest->infoLog = warnings + latest->infoLog;
    if (latest->parsed) {
        std::istringstream in(first->infoLog);
        for (std::string line; std::getline(in, line);)
            if (line.find("'[' :  array index out of range") != std::string::npos)
                latest->deferredIndexErrors += line + "\n";
        latest->deferredIndexErrors = lines.withSourceColumns(
            latest->deferredIndexErrors, first->request.source, preprocessed.sources);
    }
    return shown(std::move(latest));
}

// Runs the passes `add` registers over `spirv`; the first error in `error`.
template <typename Add>
bool runPasses(std::vector<uint32_t>& spirv, std::string& error, Add add)
{
    spvtools::Optimizer optimizer(SPV_ENV_OPENGL_4_5);
    optimizer.SetMessageConsumer([&error](spv_message_level_t level, const char*, const spv_position_t&, const char* m) {
        if (level <= SPV_MSG_ERROR && error.empty())
            error = m;
    });
    add(optimizer);
    std::vector<uint32_t> out;
    if (!optimizer.Run(spirv.data(), spirv.size(), &out))
        return false;
    spirv = std::move(out);
    return true;
}

// Locals read and written only at constant indices made values (access
// chains made loads and extracts, stores forwarded), then what that leaves
// folded and dropped.
void registerLocalsMadeValues(spvtools::Optimizer& optimizer)
{
    optimizer.RegisterPass(spvtools::CreateLocalAccessChainConvertPass())
        .RegisterPass(spvtools::CreateLocalSingleBlockLoadStoreElimPass())
        .RegisterPass(spvtools::CreateLocalSingleStoreElimPass())
        .RegisterPass(spvtools::CreateSSARewritePass())
        .RegisterPass(spvtools::CreateSimplificationPass())
        .RegisterPass(spvtools::CreateAggressiveDCEPass());
}

// Legalization unrolls loops before it folds constants, so a branch that
// unrolling leaves on a constant condition (`if (i > 0)` for i = 0) stays,
// with what it reads: W[i - 1] becomes W[-1], which OpenGL refuses to
// compile although it is never run. Direct3D's compiler folds such branches
// away; so do these passes (fold, then drop the dead branches and their code).
// Unrolling also leaves constant indices into locals that were indexed by a
// loop's counter: a constant array read in an unrolled loop would keep a copy
// of the whole array per read (one per iteration and call), which can make
// the OpenGL driver's compile run out of memory; those locals are made values.
bool foldDeadBranches(std::vector<uint32_t>& spirv, std::string& error)
{
    return runPasses(spirv, error, [](spvtools::Optimizer& optimizer) {
        optimizer.RegisterPass(spvtools::CreateSimplificationPass())
            .RegisterPass(spvtools::CreateDeadBranchElimPass())
            .RegisterPass(spvtools::CreateBlockMergePass())
            .RegisterPass(spvtools::CreateAggressiveDCEPass());
        registerLocalsMadeValues(optimizer);
    });
}

// Legalizes, then unrolls the loops that texel offsets come from, as
// Direct3D's compiler does; nested loops take a round each; then folds the
// offsets composed of constants (ConstantOffsets.h).
bool legalizeAndUnroll(std::vector<uint32_t>& spirv, std::string& error)
{
    if (!legalize(spirv, error))
        return false;
    for (int round = 0; round < 4 && markLoopsOfVariableOffsets(spirv) > 0; ++round)
        if (!legalize(spirv, error))
            return false;
    if (!foldDeadBranches(spirv, error))
        return false;
    // A local of objects indexed by a value that folds to a constant only
    // once another local is made a value (`b[co.x] = t` with a local `co`)
    // takes a round more each.
    for (int round = 0; round < 4 && !objectLocalsLeft(spirv).empty(); ++round)
        if (!runPasses(spirv, error, registerLocalsMadeValues))
            return false;
    if (foldComposedOffsets(spirv) == 0)
        return true;
    // Offsets read from locals written in parts (`b.y = 1`), which
    // legalization keeps in memory: the locals made values, then folded.
    if (!runPasses(spirv, error, registerLocalsMadeValues))
        return false;
    foldComposedOffsets(spirv);
    return true;
}

// The passes over the SPIR-V that glslang makes of the parsed program, in
// the order they run, before legalizeAndUnroll (legalization, unrolling of
// the loops texel offsets come from, folding of dead branches). Integer
// matrices are made exact on glslang's tree before (IntegerMatrices.h); the
// GLSL back end translates what legalization gives.
struct SpirvPass {
    const char* name;
    const char* gives;
    void (*run)(std::vector<uint32_t>&);
    // In its place for a program with integer matrices, where one is given.
    void (*runWithIntegerMatrices)(std::vector<uint32_t>&) = nullptr;
};
constexpr SpirvPass spirvPasses[] = {
    {"TruncatingRemainders", "% and fmod take the sign of the dividend", useTruncatingRemainders},
    {"ScalarAllAndAny", "all() and any() of a scalar (BooleanReductions.h)", useScalarAllAndAny},
    {"IntegerMultiplyAdd", "mad of integers that a program's own mad leaves to the intrinsic (IntegerMad.h)",
        useIntegerMultiplyAdd},
    {"EveryInterfaceVariable", "inputs and outputs glslang leaves out of the entry point's interface",
        listEveryInterfaceVariable},
    {"InnerStructureBuiltIns", "built-in decorations of member structures no input or output holds dropped",
        dropBuiltInsOfInnerStructures},
    {"UintForBoolInterface", "bool inputs and outputs carried as uints, as Direct3D's registers hold them "
        "(BoolInterface.h)", useUintForBoolInterface},
    {"ComparisonGatherBias", "the bias glslang gives a comparison gather dropped (ConstructRewrites.h)",
        dropBiasOfComparisonGathers},
    {"SaturatingFloatToInteger", "a float converted to int or uint saturates, NaN is 0 (ArithmeticRules.h)",
        useSaturatingFloatToInteger, useSaturatingFloatToIntegerBesideStandIns},
    {"MaskedShiftCounts", "a shift takes the low five bits of its count (ArithmeticRules.h)", useMaskedShiftCounts},
    {"WrappingSignedDivision", "-2147483648 / -1 is -2147483648, not a fault of the folding (ArithmeticRules.h)",
        useWrappingSignedDivision},
    {"SubtractedIntegerNegation", "-x of an integer as 0 - x, kept from the folding into a quotient "
        "(ArithmeticRules.h)", useSubtractedIntegerNegation},
    {"ExponentialPower", "pow(x, y) is exp2(y * log2(x)), pow(0, -1) inf (ArithmeticRules.h)", useExponentialPower},
    {"GathersOfFourOffsets", "a gather of four offsets made four gathers of one (ConstructRewrites.h)",
        gathersOfFourOffsetsApart},
};

// Runs the passes in order over `spirv`, of a program with integer matrices
// or without.
void runSpirvPasses(std::vector<uint32_t>& spirv, bool integerMatrices)
{
    for (const SpirvPass& pass : spirvPasses)
        (integerMatrices && pass.runWithIntegerMatrices ? pass.runWithIntegerMatrices : pass.run)(spirv);
}

// A failed compile says why in an error line of its own where glslang's
// messages give none (no message at all, or only warnings).
std::string withAnError(std::string diagnostics, const std::string& shownName, const std::string& what)
{
    if (diagnostics.find(": error: ") == std::string::npos && diagnostics.find(": error X") == std::string::npos)
        diagnostics += locationlessError(shownName, what);
    return diagnostics;
}

// `log` without the lines that hold `text`.
std::string withoutLinesHolding(const std::string& log, const std::string& text)
{
    std::string out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line))
        if (line.find(text) == std::string::npos)
            out += line + "\n";
    return out;
}

// glslang's log without what is no concern of the program's: its warning
// that a sampler or texture parameter of the entry point needs legalization,
// which every compile here runs; a register's profile, which the rewrite
// chooses (StageRegisters.h; where a macro holds one for another stage, the
// declaration scan leaves it out); and, of a mul() given another number of
// arguments than two, its note that it expected mul's arguments, as the
// error that no overload matches follows it.
std::string withoutNotesOfNoConcern(std::string log)
{
    for (const char* note :
        {"need to transform to legalize", "'register' : ignoring shader_profile", "' : expected: mul arguments"})
        log = withoutLinesHolding(log, note);
    return log;
}

// OpenGL samples a texture through a sampler of its own: each texture read
// with each sampler (each element of an array of textures) is one, and a
// stage may hold only as many as the driver has units for. Past that the
// driver refuses to link the program at its first draw, which then draws
// nothing; refused here, naming the pairs.
std::string samplerPairRefusal(const ShaderCode& code)
{
    uint64_t pairs = 0;
    for (const SamplerPair& pair : code.samplerPairs)
        pairs += pair.count;
    const uint32_t limit = samplerLimit(code.stage);
    if (pairs <= limit)
        return {};
    std::string listed;
    for (const SamplerPair& pair : code.samplerPairs) {
        listed += listed.empty() ? "" : ", ";
        listed += "t" + std::to_string(pair.textureSlot);
        if (pair.count > 1)
            listed += "-t" + std::to_string(pair.textureSlot + pair.count - 1);
        listed += pair.samplerSlot < 0 ? std::string(" loaded") : " with s" + std::to_string(pair.samplerSlot);
    }
    return "the stage reads " + std::to_string(pairs) + " pairs of a texture and a sampler (" + listed
        + "); the OpenGL driver holds at most " + std::to_string(limit) + " in one stage";
}

CompileResponse failure(std::string messages)
{
    CompileResponse response;
    response.result = resultFail;
    response.messages = std::move(messages);
    return response;
}

// The arrays of samplers that `facts` declare, whose elements the rewrites
// name apart.
std::set<std::string> samplerArraysOf(const SourceFacts& facts)
{
    std::set<std::string> arrays;
    for (const auto& [name, variable] : facts.variables)
        if (rewriting::isSamplerTypeName(variable.typeName) && variable.elements > 0)
            arrays.insert(name);
    return arrays;
}

// The names glslang's log calls unknown variables ("'x' : unknown variable").
std::set<std::string> unknownVariables(const std::string& infoLog)
{
    static const std::string unknown = "' : unknown variable";
    std::set<std::string> names;
    for (size_t end = infoLog.find(unknown); end != std::string::npos; end = infoLog.find(unknown, end + 1)) {
        const size_t open = infoLog.rfind(": '", end);
        if (open == std::string::npos)
            continue;
        const std::string name = infoLog.substr(open + 3, end - open - 3);
        const bool isName = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0]))
            && std::all_of(name.begin(), name.end(),
                [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
        if (isName)
            names.insert(name);
    }
    return names;
}

// The error lines of `diagnostics` ("file(line,column): error ...") of a
// line that is not one of `skipped` (a file as glslang names it, which
// `shownOf` gives as the messages show it), with no other lines.
std::string furtherErrors(const std::string& diagnostics, const std::set<std::pair<std::string, int>>& skipped,
    const std::function<std::string(const std::string&)>& shownOf)
{
    std::set<std::pair<std::string, int>> shownSkipped;
    for (const auto& [file, line] : skipped)
        shownSkipped.emplace(shownOf(file), line);
    std::string out;
    std::istringstream in(diagnostics);
    std::string message;
    while (std::getline(in, message)) {
        const size_t close = message.find("): error");
        const size_t open = close == std::string::npos ? close : message.rfind('(', close);
        if (open == std::string::npos)
            continue;
        const int line = std::atoi(message.c_str() + open + 1);
        if (!shownSkipped.count({message.substr(0, open), line}))
            out += message + "\n";
    }
    return out;
}

// The names of Direct3D's "undeclared identifier 'name'" messages of `diagnostics`.
std::set<std::string> undeclaredNames(const std::string& diagnostics)
{
    static const std::string undeclared = "undeclared identifier '";
    std::set<std::string> names;
    for (size_t at = diagnostics.find(undeclared); at != std::string::npos; at = diagnostics.find(undeclared, at + 1)) {
        const size_t begin = at + undeclared.size();
        const size_t end = diagnostics.find('\'', begin);
        if (end != std::string::npos && end > begin)
            names.insert(diagnostics.substr(begin, end - begin));
    }
    return names;
}

// `program` with each call of one of `functions` among its tokens made `0`
// and blanks, of the same length and lines; `replaced` is told the first and
// last line of each.
std::string withCallsAsZero(const std::string& program, const std::vector<rewriting::Token>& tokens,
    const std::set<std::string>& functions, const std::function<void(int, int)>& replaced)
{
    std::vector<rewriting::Edit> edits;
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i].kind != rewriting::Token::Ident || !functions.count(tokens[i].text)
            || !rewriting::isPunct(tokens, i + 1, "("))
            continue;
        const size_t close = rewriting::matching(tokens, i + 1);
        if (close == std::string::npos)
            continue;
        rewriting::Edit edit = rewriting::blankEdit(program, tokens[i].begin, tokens[close].end);
        edit.text[0] = '0';
        edits.push_back(std::move(edit));
        replaced(tokens[i].line, tokens[close].line);
        i = close;
    }
    return rewriting::applied(program, std::move(edits));
}

// The places (file, line) of the program's tokens that are one of `names`.
std::set<std::pair<std::string, int>> linesNaming(
    const std::vector<rewriting::Token>& tokens, const ProgramLines& lines, const std::set<std::string>& names)
{
    std::set<std::pair<std::string, int>> places;
    for (const rewriting::Token& token : tokens)
        if (token.kind == rewriting::Token::Ident && names.count(token.text))
            places.insert(lines.origin(token.line));
    return places;
}

// Whether the type `type` (as declared) is or holds a texture, buffer or
// sampler: an object type, or a structure with a member that is or holds one.
bool holdsObjects(const rewriting::NameTable& names, const std::string& type, int depth = 0)
{
    const std::string resolved = names.resolved(type);
    if (rewriting::isObjectTypeName(resolved.substr(0, resolved.find_first_of("< "))))
        return true;
    if (depth > 8)
        return false;
    for (const auto& [structure, members] : names.knownStructures())
        if (structure == resolved)
            return std::any_of(members.begin(), members.end(),
                [&](const rewriting::StructureMember& m) { return holdsObjects(names, m.declared.type, depth + 1); });
    return false;
}

// Whether the brackets of the index at token `open` ("[") hold more than
// an integer literal.
bool indexIsNoLiteral(const std::vector<rewriting::Token>& t, size_t open)
{
    const size_t close = rewriting::matching(t, open);
    return close != std::string::npos && !(close == open + 2 && t[open + 1].kind == rewriting::Token::Number);
}

// Whether the name at token `k` is a global array of structures holding
// objects, or such an array that is a member of a global structure
// (`g.s`): the parse reads its elements at an index that folds only later
// from a copy of it.
bool globalStructureArrayOfObjects(const std::vector<rewriting::Token>& t, const rewriting::NameTable& names, size_t k)
{
    const rewriting::DeclaredName* declared = nullptr;
    if (k > 1 && rewriting::isPunct(t, k - 1, ".")) {
        const rewriting::DeclaredName* outer = names.variable(t[k - 2].text, k - 2);
        if (!outer || !outer->dims.empty() || names.localDeclaration(t[k - 2].text, k - 2) != std::string::npos)
            return false;
        declared = names.member(names.resolved(outer->type), t[k].text);
    } else if (names.localDeclaration(t[k].text, k) == std::string::npos) {
        declared = names.variable(t[k].text, k);
    }
    if (!declared || declared->dims.empty())
        return false;
    const std::string type = names.resolved(declared->type);
    return !rewriting::isObjectTypeName(type.substr(0, type.find_first_of("< "))) && holdsObjects(names, type);
}

// The refusal of an array of objects (`name`, a variable's or a flattened
// structure member's as "input.sam"; "" where legalization left it no
// name) indexed by a value that does not fold to a constant: at the first
// index of it in a function that is no literal (of an unnamed one, of a
// local or parameter that holds objects, or of a global array of
// structures holding objects, refused in `globalText`), else at its first
// mention.
template <typename PlaceOf>
std::string objectIndexRefusal(const std::vector<rewriting::Token>& t, const rewriting::NameTable& names,
    const std::string& name, const PlaceOf& placeOf, const std::string& text, const std::string& globalText)
{
    const size_t dot = name.rfind('.');
    const std::string last = dot == std::string::npos ? name : name.substr(dot + 1);
    size_t mention = std::string::npos, indexed = std::string::npos;
    for (const rewriting::FunctionSpan& f : names.functionSpans()) {
        if (f.body == std::string::npos)
            continue;
        for (size_t k = f.open; k < f.end && indexed == std::string::npos; ++k) {
            if (t[k].kind != rewriting::Token::Ident || names.declares(k))
                continue;
            const bool member = k > 0 && rewriting::isPunct(t, k - 1, ".");
            bool matches = false;
            if (!last.empty())
                matches = t[k].text == last && member == (dot != std::string::npos);
            else if (!member && names.localDeclaration(t[k].text, k) != std::string::npos) {
                if (const rewriting::DeclaredName* declared = names.variable(t[k].text, k))
                    matches = !declared->dims.empty() && holdsObjects(names, declared->type);
            } else {
                matches = globalStructureArrayOfObjects(t, names, k);
            }
            if (!matches)
                continue;
            if (mention == std::string::npos)
                mention = k;
            if (rewriting::isPunct(t, k + 1, "[") && indexIsNoLiteral(t, k + 1))
                indexed = k;
        }
    }
    const size_t at = indexed != std::string::npos ? indexed : mention != std::string::npos ? mention : 0;
    // Said at the index where the array is indexed.
    const size_t said = indexed != std::string::npos && indexed + 2 < t.size() ? indexed + 2 : at;
    std::string shown = !name.empty() ? name : at < t.size() && at != 0 ? t[at].text : std::string();
    const bool global = at != 0 && at < t.size() && globalStructureArrayOfObjects(t, names, at);
    if (global && name.empty() && rewriting::isPunct(t, at - 1, "."))
        shown = t[at - 2].text + "." + shown;
    return t.empty() ? std::string()
                     : logLine(placeOf(t[said]), (shown.empty() ? "" : "'" + shown + "': ") + (global ? globalText : text));
}

// The first token of the program's first read of `resource`, a global or a
// member of a global structure as the back end names it ("g.t", "g[1].t",
// an element of a split sampler array "g.s_element1"): the global's name
// where a function reads that member of it (`g.t`, `g[i].t`), else where a
// function names the global, else where it is declared; npos when none.
size_t firstResourceRead(const std::vector<rewriting::Token>& t, const rewriting::NameTable& names,
    const std::string& resource)
{
    const size_t stem = resource.find_first_of(".[");
    const std::string variable = resource.substr(0, stem);
    std::string member;
    if (const size_t dot = resource.find('.'); dot != std::string::npos) {
        member = resource.substr(dot + 1, resource.find_first_of(".[", dot + 1) - dot - 1);
        if (const size_t infix = member.rfind(samplerElementInfix); infix != std::string::npos && infix > 0)
            member.resize(infix);
    }
    size_t named = std::string::npos, declared = std::string::npos;
    for (const rewriting::FunctionSpan& f : names.functionSpans()) {
        if (f.body == std::string::npos)
            continue;
        for (size_t k = f.body + 1; k < f.end && k < t.size(); ++k) {
            if (t[k].kind != rewriting::Token::Ident || t[k].text != variable || names.declares(k)
                || (k > 0 && rewriting::isPunct(t, k - 1, ".")) || names.localDeclaration(variable, k) != std::string::npos)
                continue;
            size_t after = k + 1;
            while (rewriting::isPunct(t, after, "[") && rewriting::matching(t, after) < t.size())
                after = rewriting::matching(t, after) + 1;
            if (!member.empty() && rewriting::isPunct(t, after, ".") && after + 1 < t.size() && t[after + 1].text == member)
                return k;
            if (named == std::string::npos)
                named = k;
        }
    }
    for (size_t k = 0; k < t.size() && declared == std::string::npos; ++k)
        if (t[k].text == variable && names.declaresGlobal(k))
            declared = k;
    return named != std::string::npos ? named : declared;
}

// The register of the global or constant buffer member `variable`
// (`c2` of `packoffset(c2)` or `register(c2)`), else its name where it is
// declared; npos when no global of that name is declared.
size_t placementOf(const std::vector<rewriting::Token>& t, const rewriting::NameTable& names, const std::string& variable)
{
    // A declarator's name: followed by its semantic, array size, value or end.
    auto declarator = [&](size_t k) {
        for (const char* after : {":", ";", "[", ",", "="})
            if (rewriting::isPunct(t, k + 1, after))
                return true;
        return false;
    };
    auto bufferMember = [&](size_t k) {
        for (const rewriting::BufferMember& m : names.bufferMembers())
            if (!m.isStatic && m.first <= k && k <= m.last)
                return declarator(k);
        return false;
    };
    for (size_t k = 0; k < t.size(); ++k) {
        if (t[k].kind != rewriting::Token::Ident || t[k].text != variable
            || !(names.declaresGlobal(k) || bufferMember(k)))
            continue;
        for (size_t j = k + 1; j + 2 < t.size(); ++j) {
            if (rewriting::isPunct(t, j, ";") || rewriting::isPunct(t, j, ",") || rewriting::isPunct(t, j, "{"))
                break;
            if ((t[j].text == "packoffset" || t[j].text == "register") && rewriting::isPunct(t, j + 1, "("))
                return j + 2;
        }
        return k;
    }
    return std::string::npos;
}

// The declaration of the entry point's input or output `variable`, as the
// module names it ("b", "a.f", "apls[1].tex", "@entryPointOutput.x"): the
// parameter's name (the semantic of the result); npos when not found.
size_t signatureDeclaration(const std::vector<rewriting::Token>& t, const rewriting::NameTable& names,
    const std::string& entryPoint, const std::string& variable)
{
    const std::string root = variable.substr(0, variable.find_first_of(".["));
    for (const rewriting::FunctionSpan& f : names.functionSpans()) {
        if (f.name != entryPoint || f.body == std::string::npos || f.close >= t.size())
            continue;
        if (root == "@entryPointOutput")
            return rewriting::isPunct(t, f.close + 1, ":") && f.close + 2 < t.size() ? f.close + 2 : f.open - 1;
        for (size_t k = f.open + 1; k < f.close; ++k)
            if (t[k].kind == rewriting::Token::Ident && t[k].text == root
                && (rewriting::isPunct(t, k + 1, ":") || rewriting::isPunct(t, k + 1, ",")
                    || rewriting::isPunct(t, k + 1, ")") || rewriting::isPunct(t, k + 1, "[")
                    || rewriting::isPunct(t, k + 1, "=")))
                return k;
    }
    return std::string::npos;
}

// The compile; `samplerArrays` are the names of the program's sampler
// arrays, once it is read.
CompileResponse compileProgram(const CompileRequest& original, std::set<std::string>& samplerArrays)
{
    initialiseGlslangOnce();
    CompileRequest request = original;
    request.source = withoutByteOrderMark(std::move(request.source));
    const std::string& shownName = request.sourceName;
    std::string glslangName = request.sourceName.empty() ? std::string(unnamedSource) : request.sourceName;
    auto target = parseTarget(request.target);
    if (!target) {
        CompileResponse response = failure(shownName + "(1,1): error: unsupported target '" + request.target + "'\n");
        response.result = resultInvalidArg;
        return response;
    }
    // The program as the compiler sees it; the declaration scan, the table
    // of names and every rewrite read it, lexed once, and glslang parses it
    // as rewritten.
    PreprocessedProgram preprocessed = preprocessProgram(request, target->language, glslangName.c_str());
    if (!preprocessed.ok)
        return failure(withAnError(rewriteDiagnostics(preprocessed.infoLog, shownName, unnamedSource, preprocessed.sources),
            shownName, "preprocessing failed"));
    // The state blocks the preparation blanks are read before it: it keeps
    // every other token where it was.
    const std::string unpreparedText = preprocessed.text;
    const rewriting::Tokens unprepared = rewriting::lex(unpreparedText);
    PreparedProgram prepared = prepareProgram(preprocessed.text);
    if (std::string defined = withStructuresDefined(prepared.text); defined != prepared.text) {
        prepared.text = std::move(defined);
        prepared.tokens = rewriting::lex(prepared.text).code;
    }
    const bool backwardsCompatible = (request.flags & D3DCOMPILE_ENABLE_BACKWARDS_COMPATIBILITY) != 0;
    if (backwardsCompatible) {
        // Direct3D 9 style sampling: each combined sampler gets a texture
        // of its own before the declaration scan reads the program.
        const rewriting::NameTable preparedNames(prepared.tokens);
        const ProgramLines lines(prepared.text, glslangName);
        auto place = [&](const rewriting::Token& token) {
            const size_t lineStart = prepared.text.rfind('\n', token.begin == 0 ? 0 : token.begin - 1);
            const int column = int(token.begin - (lineStart == std::string::npos ? 0 : lineStart + 1)) + 1;
            auto [file, line] = lines.origin(token.line);
            return TokenPlace{file, line, lines.sourceColumn(prepared.text, file, line, column, preprocessed.sources)};
        };
        CombinedSamplers apart
            = combinedSamplersApart(prepared.text, unpreparedText, prepared.tokens, preparedNames, place);
        if (!apart.refusal.empty())
            return failure(rewriteDiagnostics(apart.refusal, shownName, unnamedSource, preprocessed.sources));
        if (apart.text != prepared.text) {
            prepared.text = std::move(apart.text);
            prepared.tokens = rewriting::lex(prepared.text).code;
        }
    }
    const bool rasterizerOrdered = prepared.rasterizerOrdered;
    preprocessed.text = std::move(prepared.text);
    const std::vector<rewriting::Token> programTokens = std::move(prepared.tokens);
    SourceFacts facts = scanHlslSource(programTokens, request.target, packingPragmas(request, preprocessed.text));
    samplerArrays = samplerArraysOf(facts);
    if (target->stage == Stage::Geometry) {
        std::string refusal = geometryClipDistanceInputRefusal(programTokens, request.entryPoint);
        if (!refusal.empty())
            return failure(locationlessError(shownName, refusal));
    }
    SourceRewriter rewriter(facts, {});
    rewriter.compileFor(request.target);
    rewriter.learnProgram(programTokens);
    for (const PackedBuffer& b : rewriter.packedBuffers())
        for (const std::string& element : {b.element, rewriter.names().resolved(b.element)})
            facts.packedElementStrides[element] = b.words * 4;
    std::set<std::string> dropped = unreachableStreamFunctions(programTokens, rewriter.names(), request.entryPoint);
    dropped.merge(unreachedFunctionsRefusingPackedUses(programTokens, rewriter.names(), rewriter.shapes(),
        &facts.rowMajorMembers, reachedFunctions(programTokens, rewriter.names(), request.entryPoint)));
    rewriter.dropFunctions(dropped);
    std::string entryError = rewriter.chooseEntryOverload(
        request.entryPoint, entryOverloadStandIn(request.entryPoint), entryCallStandIn(request.entryPoint));
    if (!entryError.empty())
        return failure(locationlessError(shownName, entryError));
    if (usesVectorMatrices(programTokens)) {
        std::string refusal =
            vectorMatrixAccessRefusal(
            preprocessed.text, glslangName.c_str(), rewriter, facts, shownName, preprocessed.sources);
        if (!refusal.empty())
            return failure(refusal);
    }
    // A use of a sampler array that the rewrite leaves (the array copied
    // whole, an element chosen by a value it cannot see folding) keeps every
    // sampler array whole: after legalization, inlining and unrolling, the
    // elements read at constant indices become samplers of their own and an
    // index that folds to no constant is refused there (splitSamplerArrays).
    if (!rewriter.samplerArrays().empty()
        && !samplerArrayRefusal(preprocessed.text, glslangName.c_str(), rewriter, facts, shownName,
            preprocessed.sources).empty())
        rewriter.keepSamplerArraysWhole();
    if (std::string refusal = bufferArrayRefusal(preprocessed.text, glslangName.c_str(), rewriter, facts, shownName,
            preprocessed.sources, request.entryPoint);
        !refusal.empty())
        return failure(refusal);
    const ProgramLines programLines(preprocessed.text, glslangName);
    const SourceTexts& sources = preprocessed.sources;
    const rewriting::NameTable names(programTokens);
    // Where a token of the program stands in the user's files.
    auto placeOf = [&](const rewriting::Token& token) {
        const size_t lineStart = preprocessed.text.rfind('\n', token.begin == 0 ? 0 : token.begin - 1);
        const int column = int(token.begin - (lineStart == std::string::npos ? 0 : lineStart + 1)) + 1;
        auto [file, line] = programLines.origin(token.line);
        return TokenPlace{file, line, programLines.sourceColumn(preprocessed.text, file, line, column, sources)};
    };
    // The same for a token of the program before its preparation, which
    // blanks what the user's line still holds.
    auto unpreparedPlaceOf = [&](const rewriting::Token& token) {
        const size_t lineStart = unpreparedText.rfind('\n', token.begin == 0 ? 0 : token.begin - 1);
        const int column = int(token.begin - (lineStart == std::string::npos ? 0 : lineStart + 1)) + 1;
        auto [file, line] = programLines.origin(token.line);
        return TokenPlace{file, line, programLines.sourceColumn(unpreparedText, file, line, column, sources)};
    };
    // What glslang takes, or refuses in other words than Direct3D's compiler
    // or only after its parse, and Direct3D's compiler refuses.
    auto direct3DRefusals = [&] {
        return refusedByDirect3D(programTokens, names, placeOf) + returnPathsRefused(programTokens, names, placeOf)
            + vectorMatrixConversionsRefused(programTokens, names, placeOf)
            + controlFlowRefused(programTokens, names, placeOf) + declarationsRefused(programTokens, names, facts.typedefRowMajor, placeOf)
            + stageEntryRefused(programTokens, names, request.entryPoint, request.target, placeOf)
            + stateBlocksRefused(unprepared.code, names, programTokens, unpreparedPlaceOf)
            + lValuesRefused(programTokens, names, placeOf)
            + entrySemanticsRefused(programTokens, names, request.entryPoint, request.target, placeOf);
    };
    if (const std::string refused = unsignedTypesRefused(unprepared.code, unpreparedPlaceOf); !refused.empty())
        return failure(rewriteDiagnostics(refused, shownName, unnamedSource, sources));
    if (const std::string headers = parseCrashesRefused(programTokens, request.entryPoint, request.target, placeOf); !headers.empty())
        return failure(rewriteDiagnostics(headers, shownName, unnamedSource, sources));
    // A name declared twice: glslang takes some (a structure's member, a
    // global) and crashes on others (a global declared again with another type).
    if (const std::string redefined = redefinitionsRefused(programTokens, names, placeOf); !redefined.empty())
        return failure(rewriteDiagnostics(redefined, shownName, unnamedSource, sources));
    // Registers and packoffsets that Direct3D's compiler refuses, at the first refused of each declaration.
    std::string placed;
    for (const auto& [name, variable] : facts.variables) {
        if (variable.placementError.empty())
            continue;
        auto at = std::lower_bound(programTokens.begin(), programTokens.end(), variable.placementAt,
            [](const rewriting::Token& token, size_t begin) { return token.begin < begin; });
        if (at == programTokens.end())
            return failure(locationlessError(shownName, variable.placementError));
        placed += logLine(placeOf(*at), variable.placementError);
    }
    placed += packOffsetsRefused(programTokens, names, placeOf);
    if (!placed.empty())
        return failure(rewriteDiagnostics(placed, shownName, unnamedSource, sources));
    if (const std::string old = direct3D9StyleRefused(programTokens, names, placeOf, backwardsCompatible); !old.empty())
        return failure(rewriteDiagnostics(old, shownName, unnamedSource, sources));
    if (const std::string read = effectTexturesReadRefused(programTokens, names, placeOf); !read.empty())
        return failure(rewriteDiagnostics(read, shownName, unnamedSource, sources));
    if (const std::string unwritable = writablePackedBuffersRefused(
            programTokens, names, rewriter.shapes(), placeOf, &facts.rowMajorMembers, dropped);
        !unwritable.empty())
        return failure(rewriteDiagnostics(unwritable, shownName, unnamedSource, sources));
    std::unique_ptr<Parse> parse = parseStage(request, preprocessed, target->language, glslangName.c_str(), rewriter);
    glslang::TShader& shader = parse->stage->shader;
    const ProgramShapes& shapes = rewriter.shapes();
    // A function is known from its first declaration on: Direct3D's
    // compiler does not look ahead for one called above it.
    const FunctionDeclarations functions(programTokens);
    auto isDeclared = [&](const std::string& name, const std::string& file, int line) {
        if (shapes.structs.count(name) > 0)
            return true;
        std::optional<int> declared = functions.firstLine(name);
        if (shapes.functions.count(name) == 0 || !declared)
            return false;
        std::vector<int> calls = programLines.linesOf(file, line);
        return calls.empty() || calls.front() >= *declared;
    };
    // A call of the program's function with a number of arguments that no
    // declaration of it takes, or any unmatched call of an intrinsic one.
    auto unmatchedCount = [&](const std::string& name, const std::string& file, int line) -> std::optional<size_t> {
        auto source = sources.find(file);
        std::optional<size_t> count =
            source == sources.end() ? std::nullopt : argumentsOfCallOnLine(source->second, line, name);
        if (!count || (functions.firstLine(name) && functions.takes(name, *count)))
            return std::nullopt;
        return count;
    };
    // Direct3D's compiler says of any call of an intrinsic function or
    // method that matches none of its overloads (of too many arguments, or
    // of a type it does not take) that it matches none of as many parameters.
    auto unmatchedMethodCount = [&](const std::string& method, const std::string& file, int line) {
        for (int at : programLines.linesOf(file, line))
            for (size_t k = 0; k < programTokens.size(); ++k)
                if (programTokens[k].line == at && programTokens[k].text == method && method == "GetDimensions")
                    if (auto count = unmatchedGetDimensions(programTokens, names, k))
                        return count;
        auto source = sources.find(file);
        return source == sources.end() ? std::nullopt : argumentsOfCallOnLine(source->second, line, method, true);
    };
    // A call of the program's function `name` on the file's line whose
    // arguments do not convert to the parameters of its declaration.
    auto mismatchedArguments = [&](const std::string& name, const std::string& file,
                                   int line) -> std::optional<std::string> {
        for (int at : programLines.linesOf(file, line))
            for (size_t k = 0; k + 1 < programTokens.size(); ++k)
                if (programTokens[k].line == at && programTokens[k].text == name
                    && !(k > 0 && rewriting::isPunct(programTokens, k - 1, ".")))
                    if (auto text = argumentMismatch(programTokens, names, k))
                        return text;
        return std::nullopt;
    };
    // Whether the program declares `name`: a type, a function, or a variable
    // where the line stands.
    auto isKnown = [&](const std::string& name, const std::string& file, int line) {
        if (names.declaresType(name) || functions.firstLine(name))
            return true;
        std::vector<int> at = programLines.linesOf(file, line);
        if (at.empty())
            return false;
        auto token = std::lower_bound(programTokens.begin(), programTokens.end(), at.front(),
            [](const rewriting::Token& t, int l) { return t.line < l; });
        return names.variable(name, size_t(token - programTokens.begin())) != nullptr;
    };
    auto structName = [&shapes](const std::vector<std::string>& members) {
        for (const auto& [name, fields] : shapes.structs)
            if (std::equal(fields.begin(), fields.end(), members.begin(), members.end(),
                    [](const StructField& f, const std::string& m) { return f.name == m; }))
                return name;
        return std::string();
    };
    std::string diagnostics = rewriteDiagnostics(
        withHlslTypeNames(
            withCallsOfUnknownNames(withoutNotesOfNoConcern(parse->infoLog), isDeclared, unmatchedCount,
                unmatchedMethodCount, mismatchedArguments),
            structName), shownName, unnamedSource,
        sources, isKnown);
    const std::string stageName = "'" + request.entryPoint + "' (" + request.target + ")";
    // The truncations the typed tree of `parsed` holds, but on the lines of
    // `skipped`; the rewrite warned of those of the arguments it casts already.
    auto warningsOfTruncations = [&](const Parse& parsed, std::set<std::pair<std::string, int>> skipped) {
        for (const auto& cast : rewriter.casts())
            skipped.insert(programLines.origin(cast.line));
        return truncationWarnings(*parsed.stage->shader.getIntermediate(), sources, shownName, unnamedSource, skipped,
            [&](const std::string& file, int line, int column) {
                return programLines.sourceColumn(parsed.request.source, file, line, column, sources);
            });
    };
    if (!parse->parsed) {
        // An operation on integer matrices that their stand-ins do
        // not take is named, in place of what glslang says of the stand-ins.
        if (usesIntegerMatrices(programTokens)) {
            auto typed = parseRewritten(request, preprocessed.text, target->language, glslangName.c_str(), rewriter, false);
            std::string refused;
            if (typed->parsed)
                refused = integerMatrixOperationsRefused(*typed->stage->shader.getIntermediate());
            if (!refused.empty())
                return failure(rewriteDiagnostics(refused, shownName, unnamedSource, sources));
        }
        // Direct3D's compiler reads on after an error of meaning: it gives
        // the errors of other statements and functions and warns of the rest
        // of the program. glslang's parse stops at its first error. With each
        // name it does not know declared (a variable) or standing as 0 (a
        // call of an undeclared function), and each function that holds
        // another error of meaning set aside (FunctionStubs.h), all in their
        // own places so that the program's lines and offsets stay, the
        // program is parsed again: its next error, on a line none of these
        // touch, is the program's too, and so on. Warnings are taken from the
        // parse that succeeds, none from those lines. A syntax error ends it:
        // Direct3D's compiler reads no further either.
        std::string warnings;
        if (parse->stage && shader.getIntermediate()->getTreeRoot() != nullptr) {
            warnings = warningsOfTruncations(*parse, {});
        } else {
            std::set<std::string> variables = unknownVariables(parse->infoLog), functions = undeclaredNames(diagnostics);
            std::set<size_t> stubbed;
            // The function that holds the first error of `messages`, when
            // that error is one of meaning and no name the program lacks.
            auto functionOfAnError = [&](const std::string& messages) -> std::optional<size_t> {
                if (messages.find("error X3000") != std::string::npos || messages.find(": Expected") != std::string::npos
                    || messages.find("error X3004") != std::string::npos)
                    return std::nullopt;
                const size_t close = messages.find("): error");
                const size_t comma = close == std::string::npos ? close : messages.rfind(',', close);
                const size_t open = comma == std::string::npos ? comma : messages.rfind('(', comma);
                if (open == std::string::npos)
                    return std::nullopt;
                const std::string file = messages.substr(0, open);
                const std::vector<int> at = programLines.linesOf(
                    file == shownName ? glslangName : file, std::atoi(messages.c_str() + open + 1));
                auto function = at.empty() ? std::nullopt : functionHolding(programTokens, names, at.front());
                return function && !stubbed.count(*function) ? function : std::nullopt;
            };
            if (auto first = functionOfAnError(diagnostics); first && variables.empty() && functions.empty())
                stubbed.insert(*first);
            for (int round = 0; round < 16 && (!variables.empty() || !functions.empty() || !stubbed.empty()); ++round) {
                std::string declarations;
                for (const std::string& name : variables)
                    declarations += "static const int " + name + " = 0;\n";
                std::set<std::pair<std::string, int>> skipped = linesNaming(programTokens, programLines, variables);
                std::string program = withCallsAsZero(preprocessed.text, programTokens, functions,
                    [&](int first, int last) {
                        for (int line = first; line <= last; ++line)
                            skipped.insert(programLines.origin(line));
                    });
                for (size_t function : stubbed) {
                    const rewriting::FunctionSpan& span = names.functionSpans()[function];
                    program = withFunctionStubbed(program, programTokens, span);
                    for (int line = programTokens[span.start].line; line <= programTokens[span.end].line; ++line)
                        skipped.insert(programLines.origin(line));
                }
                auto declared = parseRewritten(
                    request, program, target->language, glslangName.c_str(), rewriter, true, declarations);
                if (declared->parsed) {
                    warnings = warningsOfTruncations(*declared, skipped);
                    break;
                }
                declared->infoLog = programLines.withSourceColumns(declared->infoLog, declared->request.source, sources);
                const std::string next = furtherErrors(
                    rewriteDiagnostics(withHlslTypeNames(withCallsOfUnknownNames(declared->infoLog, isDeclared,
                                                            unmatchedCount, unmatchedMethodCount, mismatchedArguments),
                                           structName),
                        shownName, unnamedSource, sources, isKnown),
                    skipped, [&](const std::string& file) { return file == unnamedSource ? shownName : file; });
                diagnostics += next;
                const size_t known = variables.size() + functions.size();
                variables.merge(unknownVariables(declared->infoLog));
                functions.merge(undeclaredNames(next));
                if (variables.size() + functions.size() > known)
                    continue;
                auto function = functionOfAnError(next);
                if (!function)
                    break; // a syntax error, or one outside every function
                stubbed.insert(*function);
            }
        }
        // What Direct3D's compiler refuses and glslang does not see, on
        // the lines that hold no error yet: also errors of the program's,
        // unless the grammar failed, where Direct3D's compiler reads no further.
        if (diagnostics.find("error X3000") == std::string::npos && diagnostics.find(": Expected") == std::string::npos)
            diagnostics = withMessagesOfOtherLines(diagnostics,
                rewriteDiagnostics(direct3DRefusals(), shownName, unnamedSource, sources));
        return failure(withWarningsAmongErrors(withAnError(diagnostics, shownName,
            "compiling " + stageName + " failed, and the HLSL front end gave no reason"), warnings));
    }
    const std::string refused = direct3DRefusals();
    if (!refused.empty())
        return failure(
            withMessagesOfOtherLines(diagnostics, rewriteDiagnostics(refused, shownName, unnamedSource, sources)));
    if (std::string products = operatorProductsRefused(*shader.getIntermediate()); !products.empty())
        return failure(diagnostics + rewriteDiagnostics(products, shownName, unnamedSource, sources));
    // The same text parsed with glslang's own integer matrix types, to
    // check what the stand-ins compute; kept until the module is made, as
    // the edits to the compiled tree are allocated while it is current.
    std::unique_ptr<Parse> typed;
    if (usesIntegerMatrices(programTokens)) {
        typed = parseRewritten(request, preprocessed.text, target->language, glslangName.c_str(), rewriter, false);
        if (!typed->parsed)
            return failure(diagnostics
                + rewriteDiagnostics(integerMatrixParseRefusal(typed->infoLog), shownName, unnamedSource, sources));
        if (std::string stored = integerMatricesInStorageRefused(*typed->stage->shader.getIntermediate()); !stored.empty())
            return failure(diagnostics + rewriteDiagnostics(stored, shownName, unnamedSource, sources));
    }
    diagnostics += warningsOfTruncations(*parse, {});
    // A geometry stage without a stream parameter emits nothing, which
    // Direct3D takes; OpenGL needs an output primitive all the same.
    if (target->language == EShLangGeometry)
        shader.getIntermediate()->setOutputPrimitive(glslang::ElgPoints);
    glslang::TProgram program;
    program.addShader(&shader);
    bool linked = program.link(messageRules()) && program.mapIO();
    std::string linkLog = withEntryOverloadsNamed(program.getInfoLog(), request.entryPoint);
    // glslang only warns about a missing entry point, without naming it;
    // Direct3D's compiler fails with an error that names the entry point
    // asked for and has no place in the source, and so do we. The linker's
    // other complaints then only follow from it (a geometry stage's "At least
    // one shader must specify an input layout primitive", a hull stage's
    // output vertex count): they are left out.
    if (linkLog.find("Entry point not found") != std::string::npos)
        return failure(diagnostics + "error: '" + request.entryPoint + "' : entry point not found\n");
    diagnostics += rewriteDiagnostics(
        withStageRequirementsNamed(linkLog, request.entryPoint), shownName, unnamedSource, sources);
    if (!linked)
        return failure(withAnError(diagnostics, shownName,
            "linking entry point " + stageName + " failed, and the HLSL front end gave no reason"));

    if (typed) {
        std::string refusals = makeIntegerMatricesExact(
            *program.getIntermediate(target->language), *typed->stage->shader.getIntermediate());
        if (!refusals.empty())
            return failure(diagnostics + rewriteDiagnostics(refusals, shownName, unnamedSource, sources));
    } else {
        std::string refusals = makeFloatMatrixOperationsElementwise(*program.getIntermediate(target->language));
        if (!refusals.empty())
            return failure(diagnostics + rewriteDiagnostics(refusals, shownName, unnamedSource, sources));
    }

    makeDoubleWordsExact(*program.getIntermediate(target->language));

    // The module before legalization still holds every input and output the
    // entry point declares; legalization drops those it never reads, but
    // Direct3D's signatures keep them.
    std::vector<uint32_t> declared;
    glslang::SpvOptions spvOptions;
    spvOptions.disableOptimizer = true;
    glslang::GlslangToSpv(*program.getIntermediate(target->language), declared, &spvOptions);
    // The module made again with glslang's lines, only to say where a
    // refusal decided on it stands (legalized as the other where asked).
    auto withLines = [&](bool legalized) {
        std::vector<uint32_t> lined;
        glslang::SpvOptions lineOptions = spvOptions;
        lineOptions.generateDebugInfo = true;
        glslang::GlslangToSpv(*program.getIntermediate(target->language), lined, &lineOptions);
        if (legalized) {
            runSpirvPasses(lined, typed != nullptr);
            std::string ignored;
            if (!legalizeAndUnroll(lined, ignored))
                lined.clear();
        }
        return lined;
    };
    // The column on the user's line of what stands at `column` of the
    // program's `line` as glslang parsed it; where a macro wrote it, its use.
    auto userColumn = [&](const SourcePlace& place) {
        int column = programLines.sourceColumn(parse->request.source, place.file, int(place.line),
            int(std::max<uint32_t>(place.column, 1)), sources);
        if (column == 0)
            column = ProgramLines::macroUseColumn(place.file, int(place.line), sources);
        return column;
    };
    if (dividesIntegersByConstantZero(declared)) {
        const std::optional<SourcePlace> place = divisionByConstantZeroPlace(withLines(false));
        if (!place || place->line == 0)
            return failure(diagnostics + locationlessError(shownName, "division by zero"));
        const std::string log = "ERROR: " + place->file + ":" + std::to_string(place->line) + ":"
            + std::to_string(std::max(userColumn(*place), 1)) + ": division by zero\n";
        return failure(diagnostics + rewriteDiagnostics(log, shownName, unnamedSource, sources));
    }
    runSpirvPasses(declared, typed != nullptr);
    std::vector<uint32_t> spirv = declared;
    std::string legalizeError;
    if (!legalizeAndUnroll(spirv, legalizeError))
        return failure(diagnostics + locationlessError(shownName, "internal error: " + legalizeError));
    if (!parse->deferredIndexErrors.empty() && constantIndexOutOfRange(spirv))
        return failure(diagnostics + rewriteDiagnostics(parse->deferredIndexErrors, shownName, unnamedSource, sources));
    // Objects read that hold no resource: samplers wherever a function
    // reads them, other objects where legalization keeps the read (an
    // undefined value).
    if (const auto without = objectsDeclaredWithoutResource(programTokens, names); !without.empty()) {
        const bool undefinedRead = readsUndefinedObject(spirv);
        const std::set<std::string> anywhere = variablesRead(declared);
        std::string refused;
        for (const auto& [name, object] : without) {
            const bool unassignedSampler = object.sampler && !object.assigned && anywhere.count(name);
            if (!unassignedSampler && !(undefinedRead && refused.empty() && anywhere.count(name)))
                continue;
            refused += logLine(placeOf(programTokens[firstObjectRead(programTokens, names, name, object.at)]),
                "'" + name + "': a static or local " + std::string(object.sampler ? "sampler" : "object")
                    + " is read before it is given one of the program's resources");
        }
        if (!refused.empty())
            return failure(diagnostics + rewriteDiagnostics(refused, shownName, unnamedSource, sources));
    }
    if (auto array = runtimeResourceIndex(spirv)) {
        // At the index of that array in the program that is no expression
        // of literals (a member array by its member's name): the one on the
        // line of the access refused, else the first (an index that a loop
        // Direct3D unrolls makes a literal may stand before it).
        const std::string message = "X3512: sampler array index must be a literal expression";
        const size_t dot = array->rfind('.');
        const std::string name = dot == std::string::npos ? *array : array->substr(dot + 1);
        // A local copy of the array (`Texture2D l[4] = g;`, `l = g;`) is
        // indexed in its place: the array legalization keeps is the one
        // copied, and the index stands at the copy.
        std::set<std::string> arrayNames = {name};
        if (dot == std::string::npos)
            for (size_t k = 0; k + 2 < programTokens.size(); ++k)
                if (programTokens[k].kind == rewriting::Token::Ident && arrayNames.count(std::string(programTokens[k].text))
                    && k >= 2 && rewriting::isPunct(programTokens, k - 1, "=")
                    && rewriting::isPunct(programTokens, k + 1, ";")) {
                    size_t copy = k - 2;
                    if (rewriting::isPunct(programTokens, copy, "]"))
                        copy = rewriting::postfixStart(programTokens, copy);
                    if (copy < programTokens.size() && programTokens[copy].kind == rewriting::Token::Ident)
                        arrayNames.insert(std::string(programTokens[copy].text));
                }
        // The index of the access `name[` at k when it names anything (no
        // expression of literals): its first token, else none.
        const auto namedIndex = [&](size_t k) -> std::optional<size_t> {
            const size_t close = rewriting::matching(programTokens, k + 1);
            for (size_t i = k + 2; i < close && i < programTokens.size(); ++i)
                if (programTokens[i].kind == rewriting::Token::Ident)
                    return k + 2;
            return std::nullopt;
        };
        std::vector<size_t> indices;
        for (size_t k = 0; k + 2 < programTokens.size(); ++k) {
            if (!arrayNames.count(std::string(programTokens[k].text)) || !rewriting::isPunct(programTokens, k + 1, "[")
                || (k > 0 && rewriting::isPunct(programTokens, k - 1, ".")) != (dot != std::string::npos))
                continue;
            if (const std::optional<size_t> index = namedIndex(k))
                indices.push_back(*index);
        }
        // An array given under another name (a parameter, a local copy of
        // the global): the indices that are no expression of literals on
        // the line of the access refused.
        std::optional<SourcePlace> lined;
        if (indices.empty()) {
            lined = runtimeResourceIndexPlace(withLines(true));
            for (size_t k = 0; lined && k + 2 < programTokens.size(); ++k) {
                if (programTokens[k].kind != rewriting::Token::Ident || !rewriting::isPunct(programTokens, k + 1, "[")
                    || names.declares(k))
                    continue;
                const TokenPlace at = placeOf(programTokens[k]);
                if (at.file != lined->file || at.line != int(lined->line))
                    continue;
                if (const std::optional<size_t> index = namedIndex(k))
                    indices.push_back(*index);
            }
        }
        if (indices.empty())
            return failure(diagnostics + locationlessError(shownName, message));
        size_t chosen = indices.front();
        if (indices.size() > 1)
            if (const std::optional<SourcePlace> place = lined ? lined : runtimeResourceIndexPlace(withLines(true))) {
                const int column = userColumn(*place);
                int nearest = -1;
                for (size_t index : indices) {
                    const TokenPlace at = placeOf(programTokens[index]);
                    if (at.file != place->file || at.line != int(place->line))
                        continue;
                    if (nearest < 0 || std::abs(at.column - column) < nearest) {
                        nearest = std::abs(at.column - column);
                        chosen = index;
                    }
                }
            }
        return failure(diagnostics
            + rewriteDiagnostics(logLine(placeOf(programTokens[chosen]), message), shownName, unnamedSource, sources));
    }
    // An element of an array of samplers that the rewrite chooses by tests
    // of its index (a call per element) is refused as an array of resources
    // indexed at run time where the index's marker is left with a value
    // known only at run time.
    if (const std::optional<uint32_t> marker = runtimeMarkedIndex(
            spirv, rewriting::samplerIndexMarkerBase, std::numeric_limits<int32_t>::max())) {
        const std::string message = "X3512: sampler array index must be a literal expression";
        const size_t index = rewriting::markedSamplerIndex(programTokens, names, rewriter.samplerArrays(), *marker);
        if (index >= programTokens.size())
            return failure(diagnostics + locationlessError(shownName, message));
        return failure(diagnostics
            + rewriteDiagnostics(logLine(placeOf(programTokens[index]), message), shownName, unnamedSource, sources));
    }
    // Every object resolves to one of the program's resources: a local of
    // objects left is indexed by a value that folds to no constant, as is
    // an array of samplers whose elements stay apart.
    {
        std::string refused;
        // The copy of a global array of structures holding objects that an
        // index folding late reads is refused as an array of resources
        // indexed at run time.
        for (const std::string& local : objectLocalsLeft(spirv))
            refused += objectIndexRefusal(programTokens, names, local, placeOf,
                "an array that is or holds textures, buffers or samplers and is not one of the program's resources (a "
                "local, a parameter or a copy) is indexed by a value that does not fold to a constant: the object "
                "read must be known while compiling",
                "X3512: sampler array index must be a literal expression");
        if (refused.empty())
            for (const std::string& array : splitSamplerArrays(spirv))
                refused += objectIndexRefusal(programTokens, names, array, placeOf,
                    "an element of an array of samplers is chosen by a value that does not fold to a constant: the "
                    "sampler read must be known while compiling",
                    "X3512: sampler array index must be a literal expression");
        if (!refused.empty())
            return failure(diagnostics + rewriteDiagnostics(refused, shownName, unnamedSource, sources));
    }
    if (auto offset = offsetOutOfRange(spirv))
        return failure(diagnostics
            + locationlessError(shownName, "a texel offset of a sample or a Load must lie between -8 and 7 ("
                    + std::to_string(*offset) + " given)"));

    BackEndResult translated = translateToGlsl(std::move(spirv), declared, target->stage, facts);
    if (!translated.ok) {
        // Said at the construct it is about, where the back end names one.
        size_t construct = std::string::npos;
        if (!translated.errorResource.empty())
            construct = firstResourceRead(programTokens, names, translated.errorResource);
        else if (!translated.errorPlacement.empty())
            construct = placementOf(programTokens, names, translated.errorPlacement);
        else if (!translated.errorSignature.empty())
            construct = signatureDeclaration(programTokens, names, request.entryPoint, translated.errorSignature);
        if (construct < programTokens.size()) {
            TokenPlace place = placeOf(programTokens[construct]);
            if (place.column == 0) // written by a macro: at its use
                place.column = ProgramLines::macroUseColumn(place.file, place.line, sources);
            return failure(diagnostics
                + rewriteDiagnostics(logLine(place, translated.error), shownName, unnamedSource, sources));
        }
        return failure(diagnostics + locationlessError(shownName, translated.error));
    }
    // A patch read by a geometry stage stands as a primitive in the SPIR-V;
    // reflection and the runtime know it as the patch it is.
    if (const long points = rewriting::geometryPatchInput(programTokens, names, request.entryPoint);
        target->stage == Stage::Geometry && points >= 1 && points <= 32)
        translated.code.inputPrimitive = firstPatchPrimitive + uint32_t(points) - 1;
    translated.code.rasterizerOrdered = rasterizerOrdered && target->stage == Stage::Pixel;
    if (std::string refusal = samplerPairRefusal(translated.code); !refusal.empty())
        return failure(diagnostics + locationlessError(shownName, refusal));
    if (auto rejected = glslRejection(translated.code.glsl, target->stage))
        return failure(diagnostics + locationlessErrors(shownName, *rejected));
    CompileResponse response;
    response.result = 0;
    response.code = serializeShaderCode(translated.code);
    response.messages = diagnostics;
    return response;
}

} // namespace

CompileResponse compileHlsl(const CompileRequest& request)
{
    std::set<std::string> samplerArrays;
    includeProbes().clear();
    CompileResponse response = compileProgram(request, samplerArrays);
    response.includeProbes = std::move(includeProbes());
    includeProbes().clear();
    // Messages name what the program wrote, not the rewrites' stand-ins,
    // whichever step gave them.
    response.messages = withIntegerMatrixNames(withProgramNames(response.messages, samplerArrays), request.source);
    return response;
}

} // namespace d3d11gl
