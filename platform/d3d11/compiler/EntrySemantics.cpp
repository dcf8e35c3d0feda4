#include "platform/d3d11/compiler/EntrySemantics.h"

#include "platform/d3d11/compiler/Declarators.h"
#include "platform/d3d11/compiler/RefusalLines.h"
#include "platform/d3d11/compiler/StringHelpers.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>

namespace d3d11gl {

namespace {

using rewriting::Token;

// A declared type without its template's arguments ("TriangleStream" of
// "TriangleStream < V >").
std::string baseType(const std::string& type) { return type.substr(0, type.find(' ')); }

bool isObjectOrStream(const std::string& type)
{
    static const char* const objects[] = {"Texture", "RWTexture", "Buffer", "RWBuffer", "StructuredBuffer",
        "RWStructuredBuffer", "AppendStructuredBuffer", "ConsumeStructuredBuffer", "ByteAddressBuffer",
        "RWByteAddressBuffer", "SamplerState", "SamplerComparisonState", "sampler", "PointStream", "LineStream",
        "TriangleStream", "InputPatch", "OutputPatch"};
    return std::any_of(std::begin(objects), std::end(objects),
        [&](const char* object) { return type.rfind(object, 0) == 0; });
}

// Whether `type` is a scalar, vector or matrix of numbers, which an input
// or output of a vertex or pixel entry point carries only with a semantic.
bool isNumeric(const std::string& type)
{
    return rewriting::isNumericTypeName(type) || type == "vector" || type == "matrix" || type.rfind("vector ", 0) == 0
        || type.rfind("matrix ", 0) == 0;
}

struct Check {
    const std::vector<Token>& t;
    const rewriting::NameTable& names;
    const std::map<std::string, std::vector<Declarator>>& structures;
    const std::string& entry;
    const std::string& target;
    const std::function<TokenPlace(const Token&)>& place;
    size_t entryName;
    bool semanticsRequired; // a vertex or pixel stage: every input and output has one
    std::string out;

    // A system value that no stage knows, or that a vertex or pixel stage
    // does not take there, as an input or an output of the target.
    // A render target of a pixel stage holds components of at most 32 bits:
    // a double output there is refused.
    void checkSemantic(size_t semantic, bool output, const std::string& type = {})
    {
        const std::string& name = t[semantic].text;
        if (rewriting::lowerCase(name.substr(0, 3)) == "sv_"
            && (!isSystemValueName(name) || !takenByTheStage(name, output)))
            out += logLine(place(t[semantic]), "X4502: invalid " + target + (output ? " output" : " input")
                    + " semantic '" + name + "'");
        else if (output && target.rfind("ps_", 0) == 0 && rewriting::lowerCase(name).rfind("sv_target", 0) == 0
            && names.resolved(type).find("double") != std::string::npos)
            out += logLine(place(t[semantic]), "'" + name + "': a render target output cannot be of type '" + type
                    + "': its components have at most 32 bits");
    }

    // Whether the vertex or pixel stage of the target takes the system value
    // `name` there: a pixel stage writes only targets, depth, coverage and
    // the stencil reference, and neither stage reads or writes what only a
    // pixel stage writes (another stage's, as SV_Position read by a vertex
    // stage, is left to the driver).
    bool takenByTheStage(const std::string& name, bool output) const
    {
        static const std::set<std::string> pixelOutputs = {"sv_target", "sv_depth", "sv_depthgreaterequal",
            "sv_depthlessequal", "sv_coverage", "sv_stencilref"};
        std::string value = rewriting::lowerCase(name);
        while (!value.empty() && std::isdigit(static_cast<unsigned char>(value.back())))
            value.pop_back();
        if (target.rfind("ps_", 0) == 0)
            return output ? pixelOutputs.count(value) != 0 : (value == "sv_coverage" || !pixelOutputs.count(value));
        if (target.rfind("vs_", 0) == 0)
            return !pixelOutputs.count(value);
        return true;
    }

    // Whether the structure `type` holds one value in the end: one member,
    // no array, itself a value or such a structure.
    bool holdsOneValue(const std::string& type, int depth) const
    {
        auto found = structures.find(names.resolved(baseType(type)));
        if (found == structures.end())
            return true;
        if (depth > 8 || found->second.size() != 1 || rewriting::isPunct(t, found->second.front().name + 1, "["))
            return false;
        return holdsOneValue(found->second.front().type, depth + 1);
    }

    // A system value written on a structure passes to its members, the first
    // taking its index. A structure that holds one value gives it that value
    // (whatever semantic the member had); render targets pass on to any
    // structure; other system values on a structure of several values, or on
    // an array of structures, are refused.
    void checkCascadedSystemValue(size_t semantic, const std::string& type, bool array)
    {
        const std::string& name = t[semantic].text;
        const std::string value = rewriting::lowerCase(name);
        if (value.rfind("sv_", 0) != 0 || value.rfind("sv_target", 0) == 0 || !isSystemValueName(name)
            || !structures.count(names.resolved(baseType(type))) || (!array && holdsOneValue(type, 0)))
            return;
        out += logLine(place(t[semantic]), "'" + entry + "': the system value '" + name + "' on "
                + (array ? "an array of the structure '" : "the structure '") + baseType(type)
                + "', which passes it on to each of its values, is not supported: only a structure of one member "
                  "takes a system value other than SV_Target");
    }

    // Each member of the structure `type` (and of the structures in it).
    void checkMembers(const std::string& type, bool output, bool input, int depth)
    {
        auto found = structures.find(names.resolved(type));
        if (found == structures.end() || depth > 8)
            return;
        for (const Declarator& member : found->second) {
            if (member.semantic != none) {
                if (input)
                    checkSemantic(member.semantic, false);
                if (output)
                    checkSemantic(member.semantic, true, member.type);
            } else if (structures.count(names.resolved(baseType(member.type)))) {
                checkMembers(baseType(member.type), output, input, depth + 1);
            } else if (semanticsRequired && isNumeric(names.resolved(member.type))) {
                out += logLine(place(t[member.name]), "'" + entry + "': the member '" + t[member.name].text
                        + "' of structure '" + type + "' has no semantic, which an "
                        + (output ? "output" : "input") + " of the entry point needs");
            }
        }
    }

    // Whether `type` is a texture, buffer or sampler, or a structure that
    // holds one in any depth (an array of either is of its element type).
    bool holdsObject(const std::string& type, int depth) const
    {
        const std::string base = baseType(names.resolved(type));
        if (isObjectOrStream(base))
            return base.find("Stream") == std::string::npos && base.find("Patch") == std::string::npos;
        auto found = structures.find(base);
        if (found == structures.end() || depth > 8)
            return false;
        return std::any_of(found->second.begin(), found->second.end(),
            [&](const Declarator& member) { return holdsObject(member.type, depth + 1); });
    }

    // The vertex type of an input or output patch ("V" of "InputPatch < V ,
    // 3 >"); empty for another type.
    static std::string patchVertex(const std::string& type)
    {
        if (type.rfind("InputPatch", 0) != 0 && type.rfind("OutputPatch", 0) != 0)
            return {};
        const size_t open = type.find('<');
        if (open == std::string::npos)
            return {};
        std::string vertex = type.substr(open + 1, type.find(',', open) - open - 1);
        vertex.erase(0, vertex.find_first_not_of(' '));
        vertex.erase(vertex.find_last_not_of(' ') + 1);
        return vertex;
    }

    void checkParameter(const Declarator& p)
    {
        // Objects are bound to the stage, not written by it.
        if (p.output && holdsObject(p.type, 0)) {
            out += logLine(place(t[p.name]), "'" + entry + "': the output parameter '" + t[p.name].text
                    + "' is or holds a texture, buffer or sampler, which no stage outputs");
            return;
        }
        // An object in the vertices of a geometry stage's input primitive,
        // or of a patch's control points, is an object per vertex: the
        // layer binds an input's objects as uniforms of the stage only for
        // inputs of one invocation.
        const bool primitive = target.rfind("gs_", 0) == 0 && p.input && rewriting::isPunct(t, p.name + 1, "[");
        if ((primitive && holdsObject(p.type, 0))
            || (!patchVertex(p.type).empty() && holdsObject(patchVertex(p.type), 0))) {
            out += logLine(place(t[p.name]), "'" + entry + "': the input '" + t[p.name].text + "' holds a texture, "
                    "buffer or sampler in each of its vertices, which this layer does not support");
            return;
        }
        if (p.uniform || isObjectOrStream(p.type))
            return;
        if (p.semantic != none) {
            if (p.input)
                checkSemantic(p.semantic, false);
            if (p.output)
                checkSemantic(p.semantic, true, p.type);
            checkCascadedSystemValue(p.semantic, p.type, rewriting::isPunct(t, p.name + 1, "["));
        } else if (structures.count(names.resolved(baseType(p.type)))) {
            checkMembers(baseType(p.type), p.output, p.input, 0);
        } else if (!semanticsRequired || !isNumeric(names.resolved(p.type))) {
            return;
        } else if (p.input) {
            out += logLine(place(t[entryName]),
                "X3502: '" + entry + "': input parameter '" + t[p.name].text + "' missing semantics");
        } else {
            out += logLine(place(t[p.name]),
                "'" + entry + "': the output parameter '" + t[p.name].text + "' has no semantic");
        }
    }

    // The result type [begin, name) and what follows the parameters at `close`.
    void checkResult(size_t begin, size_t close)
    {
        size_t typeAt = begin;
        // Past the attributes ([maxvertexcount(3)]) and the modifiers.
        while (typeAt < entryName && (t[typeAt].kind != Token::Ident || isDeclarationModifier(t[typeAt].text))) {
            if (rewriting::isPunct(t, typeAt, "[") && (typeAt = rewriting::matching(t, typeAt)) == none)
                return;
            ++typeAt;
        }
        if (typeAt >= entryName || t[typeAt].text == "void")
            return;
        const std::string type = names.resolved(t[typeAt].text);
        if (holdsObject(t[typeAt].text, 0)) {
            out += logLine(place(t[typeAt]), "'" + entry + "': the result type '" + t[typeAt].text
                    + "' is or holds a texture, buffer or sampler, which no stage outputs");
            return;
        }
        if (rewriting::isPunct(t, close + 1, ":") && close + 2 < t.size() && t[close + 2].kind == Token::Ident
            && t[close + 2].text != "register") {
            checkSemantic(close + 2, true, t[typeAt].text);
            checkCascadedSystemValue(close + 2, t[typeAt].text, false);
        } else if (structures.count(type)) {
            checkMembers(type, true, false, 0);
        } else if (semanticsRequired && isNumeric(type)) {
            out += logLine(place(t[entryName]), "X3503: '" + entry + "': function return value missing semantics");
        }
    }
};

} // namespace

bool isSystemValueName(const std::string& semantic)
{
    static const std::set<std::string> names = {"sv_clipdistance", "sv_culldistance", "sv_coverage", "sv_depth",
        "sv_depthgreaterequal", "sv_depthlessequal", "sv_dispatchthreadid", "sv_domainlocation", "sv_groupid",
        "sv_groupindex", "sv_groupthreadid", "sv_gsinstanceid", "sv_innercoverage", "sv_insidetessfactor",
        "sv_instanceid", "sv_isfrontface", "sv_outputcontrolpointid", "sv_position", "sv_primitiveid",
        "sv_rendertargetarrayindex", "sv_sampleindex", "sv_stencilref", "sv_target", "sv_tessfactor", "sv_vertexid",
        "sv_viewportarrayindex"};
    std::string name = rewriting::lowerCase(semantic);
    while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back())))
        name.pop_back();
    return names.count(name) != 0;
}

namespace {

// A geometry entry point's [maxvertexcount(n)] out of Direct3D's range 1 to
// 1024, and an InputPatch input below shader model 5, which has no patches.
std::string geometryEntryRefused(const std::vector<Token>& program, const rewriting::FunctionSpan& span,
    const std::string& entry, bool shaderModel5, const std::function<TokenPlace(const Token&)>& place)
{
    std::string out;
    for (size_t k = span.start; k + 3 < span.open; ++k) {
        if (program[k].kind != Token::Ident || rewriting::lowerCase(program[k].text) != "maxvertexcount"
            || !rewriting::isPunct(program, k + 1, "(") || program[k + 2].kind != Token::Number
            || !rewriting::isPunct(program, k + 3, ")"))
            continue;
        const long count = std::strtol(program[k + 2].text.c_str(), nullptr, 0);
        if (count < 1 || count > 1024)
            out += logLine(place(program[k]), "'" + entry + "': maxvertexcount must be between 1 and 1024, not "
                    + program[k + 2].text);
    }
    for (size_t k = span.open; k < span.close && !shaderModel5; ++k)
        if (program[k].kind == Token::Ident && program[k].text == "InputPatch")
            out += logLine(place(program[k]), "'" + entry + "': an InputPatch input of a geometry stage needs "
                    "shader model 5 (gs_5_0)");
    return out;
}

} // namespace

std::string entrySemanticsRefused(const std::vector<Token>& program, const rewriting::NameTable& names,
    const std::string& entry, const std::string& target, const std::function<TokenPlace(const Token&)>& place)
{
    const rewriting::FunctionSpan* span = nullptr;
    for (const rewriting::FunctionSpan& f : names.functionSpans()) {
        if (f.name != entry || f.body == none)
            continue;
        if (span)
            return {}; // overloads: the rewrite chooses among them
        span = &f;
    }
    if (!span || span->open == 0)
        return {};
    const std::map<std::string, std::vector<Declarator>> structures = structureMembers(program);
    const bool vertexOrPixel = target.rfind("vs_", 0) == 0 || target.rfind("ps_", 0) == 0;
    Check check{program, names, structures, entry, target, place, span->open - 1, vertexOrPixel, {}};
    check.checkResult(span->start, span->close);
    // The parameters, a template's arguments (InputPatch<V, 3>) kept in theirs.
    std::vector<std::pair<size_t, size_t>> parameters;
    int open = 0;
    for (const auto& [begin, end] : rewriting::arguments(program, span->open)) {
        if (open > 0)
            parameters.back().second = end;
        else
            parameters.emplace_back(begin, end);
        for (size_t k = begin; k < end; ++k)
            open += rewriting::isPunct(program, k, "<") ? 1 : rewriting::isPunct(program, k, ">") ? -1 : 0;
    }
    for (const auto& [begin, end] : parameters)
        for (const Declarator& p : declarators(program, begin, end))
            check.checkParameter(p);
    if (target.rfind("gs_", 0) == 0)
        check.out += geometryEntryRefused(program, *span, entry, target.rfind("gs_5", 0) == 0, place);
    return check.out;
}

} // namespace d3d11gl
