#include "platform/d3d11/compiler/StageEntryRefusals.h"

#include "platform/d3d11/compiler/TextPreparation.h"

#include "platform/d3d11/compiler/Declarators.h"
#include "platform/d3d11/compiler/RefusalLines.h"
#include "platform/d3d11/compiler/StreamParameters.h"
#include "platform/d3d11/compiler/StringHelpers.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace d3d11gl {

namespace {

using rewriting::Token;
using rewriting::isPunct;

bool isStream(const std::string& type)
{
    return type == "PointStream" || type == "LineStream" || type == "TriangleStream";
}

bool isPatch(const std::string& type) { return type == "InputPatch" || type == "OutputPatch"; }

bool isPrimitive(const std::string& word)
{
    return word == "point" || word == "line" || word == "triangle" || word == "lineadj" || word == "triangleadj";
}

// One parameter of a function as written.
struct Parameter {
    std::set<std::string> modifiers;
    size_t type = npos;      // its first token
    std::string element;     // of a template type: its first argument
    long count = -1;         // of a patch: its number of control points
    size_t name = npos;
    long elements = 0; // of an array: its number of elements (-1 when not a number)
};

// The primitive type written on a parameter (`line`), or "".
std::string primitiveOf(const Parameter& p)
{
    for (const std::string& m : p.modifiers)
        if (isPrimitive(m))
            return m;
    return {};
}

// The vertices of one input primitive of a geometry stage.
long primitiveVertices(const std::string& primitive)
{
    return primitive == "point" ? 1 : primitive == "line" ? 2 : primitive == "triangle" ? 3 : primitive == "lineadj" ? 4 : 6;
}

std::vector<Parameter> parameters(const std::vector<Token>& t, size_t open)
{
    // The call's arguments split at every comma, those of template
    // arguments too (`InputPatch<V, 3>`): pieces are joined again until
    // their angle brackets balance.
    std::vector<std::pair<size_t, size_t>> pieces;
    int angles = 0;
    for (const auto& [b, e] : rewriting::arguments(t, open)) {
        if (angles > 0 && !pieces.empty())
            pieces.back().second = e;
        else
            pieces.push_back({b, e});
        for (size_t k = b; k < e; ++k)
            angles += isPunct(t, k, "<") ? 1 : isPunct(t, k, ">") ? -1 : isPunct(t, k, ">>") ? -2 : 0;
        angles = std::max(angles, 0);
    }
    std::vector<Parameter> out;
    for (const auto& [begin, end] : pieces) {
        Parameter p;
        size_t at = begin;
        for (; at < end && t[at].kind == Token::Ident && isDeclarationModifier(t[at].text); ++at)
            p.modifiers.insert(t[at].text);
        if (at >= end)
            continue;
        p.type = at;
        if (isPunct(t, at + 1, "<")) {
            const size_t close = rewriting::angleClosing(t, at + 1);
            if (close == npos || close >= end)
                continue;
            if (at + 2 < close)
                p.element = t[at + 2].text;
            if (at + 4 < close && isPunct(t, at + 3, ",") && t[at + 4].kind == Token::Number)
                p.count = std::strtol(t[at + 4].text.c_str(), nullptr, 0);
            at = close;
        }
        ++at;
        if (at < end && t[at].kind == Token::Ident) {
            p.name = at;
            if (isPunct(t, at + 1, "["))
                p.elements = at + 2 < end && t[at + 2].kind == Token::Number
                    ? std::strtol(t[at + 2].text.c_str(), nullptr, 0)
                    : -1;
        }
        out.push_back(p);
    }
    return out;
}

// The scalars of a value of `type`: of a scalar, vector or matrix type, or
// the sum of a structure's members; 0 when unknown.
size_t scalarsOf(const std::string& type, const std::map<std::string, std::vector<Declarator>>& structures,
    const std::vector<Token>& t, int depth = 0)
{
    if (rewriting::isScalarTypeName(type))
        return 1;
    const size_t n = type.size();
    if (n > 1 && type[n - 1] >= '1' && type[n - 1] <= '4' && rewriting::isScalarTypeName(type.substr(0, n - 1)))
        return size_t(type[n - 1] - '0');
    if (n > 3 && type[n - 2] == 'x' && rewriting::isScalarTypeName(type.substr(0, n - 3)))
        return size_t(type[n - 3] - '0') * size_t(type[n - 1] - '0');
    auto structure = structures.find(type);
    if (structure == structures.end() || depth > 8)
        return 0;
    size_t sum = 0;
    for (const Declarator& member : structure->second) {
        size_t one = scalarsOf(member.type, structures, t, depth + 1);
        if (one == 0)
            return 0;
        if (member.name != npos && isPunct(t, member.name + 1, "[")) {
            if (member.name + 2 >= t.size() || t[member.name + 2].kind != Token::Number)
                return 0;
            one *= size_t(std::strtoul(t[member.name + 2].text.c_str(), nullptr, 0));
        }
        sum += one;
    }
    return sum;
}

// The patch constant function a hull entry point `f` names: its patches
// hold as many control points as the entry point's (its InputPatch that of
// the entry point's, its OutputPatch [outputcontrolpoints(n)]), and its
// OutputPatch holds what the entry point returns.
void patchConstantRefused(const std::vector<Token>& t, const rewriting::FunctionSpan& f, const Parameter* inputPatch,
    const std::vector<rewriting::FunctionSpan>& functions, Refusals& out,
    const std::function<TokenPlace(const Token&)>& place)
{
    std::string name;
    long outputPoints = -1;
    for (size_t k = f.start; k + 3 < f.open; ++k) {
        if (t[k].kind != Token::Ident || !isPunct(t, k + 1, "(") || !isPunct(t, k + 3, ")"))
            continue;
        const std::string& argument = t[k + 2].text;
        if (rewriting::lowerCase(t[k].text) == "patchconstantfunc" && argument.size() > 2 && argument.front() == '"')
            name = argument.substr(1, argument.size() - 2);
        if (rewriting::lowerCase(t[k].text) == "outputcontrolpoints" && t[k + 2].kind == Token::Number)
            outputPoints = std::strtol(argument.c_str(), nullptr, 0);
    }
    // Of several definitions, Direct3D's compiler takes the last.
    const rewriting::FunctionSpan* constant = nullptr;
    for (const rewriting::FunctionSpan& g : functions)
        if (g.name == name && g.body != npos)
            constant = &g;
    if (!constant)
        return;
    const std::string returned = f.open >= 2 && t[f.open - 2].kind == Token::Ident ? t[f.open - 2].text : "";
    auto refuse = [&](size_t at, const std::string& text) { out.push_back({at, logLine(place(t[at]), text)}); };
    for (const Parameter& p : parameters(t, constant->open)) {
        const std::string& type = t[p.type].text;
        const std::string patchName = p.name != npos ? t[p.name].text : type;
        const size_t at = p.name != npos ? p.name : p.type;
        if (type == "InputPatch" && inputPatch && inputPatch->count > 0 && p.count > 0 && p.count != inputPatch->count)
            refuse(at, "'" + patchName + "': the patch constant function's InputPatch holds " + std::to_string(p.count)
                    + " control points, the entry point's " + std::to_string(inputPatch->count));
        if (type != "OutputPatch")
            continue;
        if (outputPoints > 0 && p.count > 0 && p.count != outputPoints)
            refuse(at, "'" + patchName + "': the patch constant function's OutputPatch holds " + std::to_string(p.count)
                    + " control points, the entry point's outputcontrolpoints " + std::to_string(outputPoints));
        else if (!returned.empty() && returned != "void" && !p.element.empty() && p.element != returned)
            refuse(at, "'" + patchName + "': the patch constant function's OutputPatch holds '" + p.element
                    + "', the entry point returns '" + returned + "'");
    }
}

// The scalars of a vertex that several streams write into one output
// signature: a semantic takes the most components any stream gives it. 0 for
// one stream, or where a vertex is no structure of members with semantics.
size_t sharedScalars(const std::vector<const Parameter*>& streams,
    const std::map<std::string, std::vector<Declarator>>& structures, const std::vector<Token>& t)
{
    if (streams.size() < 2)
        return 0;
    std::map<std::string, size_t> bySemantic;
    for (const Parameter* p : streams) {
        auto structure = structures.find(p->element);
        if (structure == structures.end())
            return 0;
        for (const Declarator& member : structure->second) {
            const size_t scalars = scalarsOf(member.type, structures, t);
            if (scalars == 0 || scalars > 4 || member.semantic == npos || member.name == npos
                || isPunct(t, member.name + 1, "["))
                return 0;
            std::string semantic = rewriting::lowerCase(t[member.semantic].text);
            if (semantic.empty() || !std::isdigit(static_cast<unsigned char>(semantic.back())))
                semantic += '0';
            size_t& most = bySemantic[semantic];
            most = std::max(most, scalars);
        }
    }
    size_t sum = 0;
    for (const auto& [semantic, scalars] : bySemantic)
        sum += scalars;
    return sum;
}

// The attributes of a hull entry point `f`, as Direct3D's compiler checks
// them: each of [domain], [partitioning], [outputtopology],
// [outputcontrolpoints] and [patchconstantfunc] given; the domain "tri",
// "quad" or "isoline"; the partitioning "integer", "fractional_even",
// "fractional_odd" or "pow2"; the output topology "point", "line" (of
// isolines only) or "triangle_cw" or "triangle_ccw" (of triangles and quads
// only); 0 to 32 output control points; a patch constant function the
// program defines, other than the entry point. An attribute whose argument
// is no single literal is left to glslang. The partitioning "pow2" is
// refused: OpenGL spaces tessellated vertices in no powers of two.
void hullAttributesRefused(const std::vector<Token>& t, const rewriting::FunctionSpan& f,
    const std::vector<rewriting::FunctionSpan>& functions, const std::function<void(size_t, const std::string&)>& refuse)
{
    struct Given {
        size_t at = npos; // the argument's token, or the name's where it is no single literal
        std::string value;
    };
    std::map<std::string, Given> given;
    for (size_t k = f.start + 1; k + 1 < f.open; ++k) {
        if (t[k].kind != Token::Ident || !isPunct(t, k - 1, "[") || !isPunct(t, k + 1, "("))
            continue;
        const std::string name = rewriting::lowerCase(t[k].text);
        Given g{k, ""};
        if (k + 3 < f.open && isPunct(t, k + 3, ")")) {
            g.at = k + 2;
            g.value = t[k + 2].text;
            if (g.value.size() >= 2 && g.value.front() == '"')
                g.value = g.value.substr(1, g.value.size() - 2);
        }
        given.emplace(name, g);
    }
    const size_t nameAt = f.open - 1;
    for (const char* required : {"domain", "partitioning", "outputtopology", "outputcontrolpoints", "patchconstantfunc"})
        if (!given.count(required))
            refuse(nameAt, "'" + f.name + "': a hull shader's entry point needs the [" + required + "(...)] attribute");
    auto value = [&](const char* name) { return given.count(name) ? given[name].value : std::string(); };
    auto oneOf = [&](const char* name, std::initializer_list<const char*> values) {
        const Given* g = given.count(name) ? &given[name] : nullptr;
        if (!g || g->value.empty())
            return;
        for (const char* v : values)
            if (g->value == v)
                return;
        std::string list;
        for (const char* v : values)
            list += std::string(list.empty() ? "" : ", ") + "\"" + v + "\"";
        refuse(g->at, "'" + g->value + "': [" + name + "] takes one of " + list);
    };
    oneOf("domain", {"tri", "quad", "isoline"});
    oneOf("partitioning", {"integer", "fractional_even", "fractional_odd", "pow2"});
    oneOf("outputtopology", {"point", "line", "triangle_cw", "triangle_ccw"});
    const std::string domain = value("domain"), topology = value("outputtopology");
    if ((domain == "isoline" && topology.rfind("triangle", 0) == 0)
        || ((domain == "tri" || domain == "quad") && topology == "line"))
        refuse(given["outputtopology"].at, "'" + topology + "': the output topology of a hull shader of the domain \""
                + domain + "\" is \"point\" or " + (domain == "isoline" ? "\"line\"" : "\"triangle_cw\" or \"triangle_ccw\""));
    if (given.count("outputcontrolpoints") && t[given["outputcontrolpoints"].at].kind == Token::Number) {
        const Given& g = given["outputcontrolpoints"];
        const long points = std::strtol(g.value.c_str(), nullptr, 0);
        if (points < 0 || points > 32)
            refuse(g.at, "[outputcontrolpoints(" + g.value + ")]: a hull shader outputs 0 to 32 control points");
    }
    if (value("partitioning") == "pow2")
        refuse(given["partitioning"].at, "'pow2': the partitioning \"pow2\" is not supported: OpenGL has no "
                "power-of-two spacing of tessellated vertices");
    const std::string constant = value("patchconstantfunc");
    if (constant == f.name)
        refuse(given["patchconstantfunc"].at, "'" + f.name + "': the patch constant function cannot be the hull "
                "shader's entry point itself");
    else if (!constant.empty() && std::none_of(functions.begin(), functions.end(), [&](const rewriting::FunctionSpan& g) {
                 return g.name == constant && g.body != npos;
             }))
        refuse(given["patchconstantfunc"].at, "'" + constant + "': the patch constant function is not defined");
}

void entryRefused(const std::vector<Token>& t, const rewriting::FunctionSpan& f, const std::string& stage,
    const std::map<std::string, std::vector<Declarator>>& structures, const std::function<TokenPlace(const Token&)>& place,
    const std::vector<rewriting::FunctionSpan>& functions, Refusals& out)
{
    auto refuse = [&](size_t at, const std::string& text) { out.push_back({at, logLine(place(t[at]), text)}); };
    const std::vector<Parameter> params = parameters(t, f.open);
    auto nameOf = [&](const Parameter& p) { return p.name != npos ? t[p.name].text : t[p.type].text; };
    auto at = [&](const Parameter& p) { return p.name != npos ? p.name : p.type; };
    std::vector<const Parameter*> streams, inputPatches, outputPatches;
    for (const Parameter& p : params) {
        const std::string& type = t[p.type].text;
        if (isStream(type))
            streams.push_back(&p);
        if (type == "InputPatch")
            inputPatches.push_back(&p);
        if (type == "OutputPatch")
            outputPatches.push_back(&p);
        if (stage != "gs")
            for (const std::string& m : p.modifiers)
                if (isPrimitive(m))
                    refuse(at(p), "'" + nameOf(p) + "': the primitive type '" + m
                            + "' is only allowed in a geometry shader's input");
        if (isPatch(type) && (stage == "ps" || stage == "vs"))
            refuse(at(p), "'" + nameOf(p) + "': " + type + " parameters are only allowed in hull, domain and geometry shaders");
        if (isPatch(type) && (stage == "hs" || stage == "ds") && (p.count == 0 || p.count > 32))
            refuse(at(p), "'" + nameOf(p) + "': a patch holds 1 to 32 control points, not " + std::to_string(p.count));
    }
    if (stage == "hs") {
        hullAttributesRefused(t, f, functions, refuse);
        for (const Parameter* p : outputPatches)
            refuse(at(*p), "'" + nameOf(*p) + "': a hull shader's entry point takes no OutputPatch");
        if (inputPatches.size() > 1)
            refuse(at(*inputPatches[1]), "'" + nameOf(*inputPatches[1]) + "': a second InputPatch parameter");
        patchConstantRefused(t, f, inputPatches.empty() ? nullptr : inputPatches.front(), functions, out, place);
    }
    if (stage == "ds") {
        for (const Parameter* p : inputPatches)
            refuse(at(*p), "'" + nameOf(*p) + "': a domain shader's entry point takes no InputPatch");
        if (outputPatches.size() > 1)
            refuse(at(*outputPatches[1]), "'" + nameOf(*outputPatches[1]) + "': a second OutputPatch parameter");
    }
    if (stage != "gs")
        return;
    // A geometry stage may read a patch: every InputPatch parameter holds the
    // same number of control points, no primitive array stands beside them,
    // and a primitive type written on one gives that number.
    for (const Parameter* p : inputPatches) {
        const std::string primitive = primitiveOf(*p);
        if (p->count > 32)
            refuse(at(*p), "'" + nameOf(*p) + "': a patch holds 1 to 32 control points, not " + std::to_string(p->count));
        else if (!primitive.empty() && p->count > 0 && p->count != primitiveVertices(primitive))
            refuse(at(*p), "'" + nameOf(*p) + "': the primitive type '" + primitive + "' takes "
                    + std::to_string(primitiveVertices(primitive)) + " vertices, not the "
                    + std::to_string(p->count) + " control points of its InputPatch");
        else if (p != inputPatches.front() && p->count != inputPatches.front()->count)
            refuse(at(*p), "'" + nameOf(*p) + "': every InputPatch input of a geometry stage holds as many control "
                    "points as the first (" + std::to_string(inputPatches.front()->count) + ")");
    }
    if (!inputPatches.empty())
        for (const Parameter& p : params)
            if (!isPatch(t[p.type].text) && !primitiveOf(p).empty()) {
                refuse(at(p), "'" + nameOf(p) + "': a geometry stage that reads an InputPatch takes no primitive "
                        "array beside it");
                break;
            }
    for (const Parameter* p : streams) {
        if (!p->modifiers.count("inout"))
            refuse(at(*p), "'" + nameOf(*p) + "': a stream parameter must be 'inout'");
        if (p->elements != 0 && p->elements != 1)
            refuse(at(*p), "'" + nameOf(*p) + "': a stream parameter cannot be an array");
    }
    const size_t nameAt = f.open - 1;
    if (f.open >= 2 && !(t[f.open - 2].kind == Token::Ident && t[f.open - 2].text == "void"))
        refuse(nameAt, "'" + f.name + "': a geometry shader's entry point must return void");
    // A structure or array of one that holds a stream stands for it.
    auto holdsStream = [&](const Parameter& p) {
        const size_t type = t[p.type].text == "struct" ? p.type + 1 : p.type;
        return isStream(t[type].text) || rewriting::streamInside(t[type].text, p.elements, structures, t);
    };
    for (const Parameter& p : params)
        if (!holdsStream(p) && (p.modifiers.count("out") || p.modifiers.count("inout")))
            refuse(at(p), "'" + nameOf(p) + "': a geometry shader writes its output through its streams only");
    // Direct3D's compiler checks a stream only where the function uses it:
    // of a point stream and a triangle stream, either alone may be written.
    auto used = [&](const Parameter& p) {
        for (size_t k = f.body; p.name != npos && k < f.end; ++k)
            if (t[k].kind == Token::Ident && t[k].text == t[p.name].text)
                return true;
        return false;
    };
    std::vector<const Parameter*> usedStreams;
    for (const Parameter* p : streams)
        if (used(*p))
            usedStreams.push_back(p);
    if (usedStreams.size() > 1) {
        for (const Parameter* p : usedStreams)
            if (t[p->type].text != "PointStream") {
                refuse(at(*p), "'" + nameOf(*p) + "': several output streams must all be point streams");
                break;
            }
    }
    // Streams past the fourth are refused where the function uses them.
    for (size_t i = 4; i < streams.size(); ++i)
        if (used(*streams[i])) {
            refuse(at(*streams[i]), "'" + nameOf(*streams[i]) + "': a geometry shader has at most 4 output streams");
            break;
        }
    // [maxvertexcount(n)] times the scalars of a vertex, at most 1024.
    for (size_t k = f.start; k + 3 < f.open; ++k) {
        if (rewriting::lowerCase(t[k].text) != "maxvertexcount" || !isPunct(t, k + 1, "(") || t[k + 2].kind != Token::Number)
            continue;
        const size_t count = size_t(std::strtoul(t[k + 2].text.c_str(), nullptr, 0));
        if (const size_t shared = sharedScalars(streams, structures, t); shared > 0 && count * shared > 1024) {
            refuse(k + 2, "maxvertexcount(" + std::to_string(count) + ") times the " + std::to_string(shared)
                    + " scalars of a vertex is more than the 1024 a geometry shader may write");
            break;
        }
        for (const Parameter* p : streams) {
            const size_t scalars = scalarsOf(p->element, structures, t);
            if (scalars > 0 && count * scalars > 1024) {
                refuse(k + 2, "maxvertexcount(" + std::to_string(count) + ") times the " + std::to_string(scalars)
                        + " scalars of a vertex is more than the 1024 a geometry shader may write");
                break;
            }
        }
    }
}

} // namespace

std::string stageEntryRefused(const std::vector<Token>& t, const rewriting::NameTable& names, const std::string& entry,
    const std::string& target, const std::function<TokenPlace(const Token&)>& place)
{
    Refusals found;
    // `noise` is computed for texture shaders only: a shader profile refuses
    // a call the entry point reaches (one it does not reach is left out).
    if (!names.function("noise")) {
        const std::set<std::string> reached = reachedFunctions(t, names, entry);
        for (const rewriting::FunctionSpan& f : names.functionSpans()) {
            if (f.body == npos || !reached.count(f.name))
                continue;
            for (size_t k = f.body; k < f.end && k + 1 < t.size(); ++k)
                if (t[k].kind == Token::Ident && t[k].text == "noise" && isPunct(t, k + 1, "(")
                    && !isPunct(t, k - 1, "."))
                    found.push_back({k, logLine(place(t[k]),
                        "'noise': the intrinsic function is available to texture shaders only, not to " + target)});
        }
    }
    const std::string stage = target.substr(0, 2);
    const std::map<std::string, std::vector<Declarator>> structures = structureMembers(t);
    for (const rewriting::FunctionSpan& f : names.functionSpans())
        if (f.name == entry && f.body != npos) {
            entryRefused(t, f, stage, structures, place, names.functionSpans(), found);
            if (stage == "gs")
                if (auto [at, r] = rewriting::wrappedStreamRefused(t, f, target.rfind("gs_5", 0) == 0); !r.empty())
                    found.push_back({at, logLine(place(t[at]), r)});
        }
    // Structures that hold a stream as their one member (nested) are streams
    // themselves, taken only as a geometry stage's parameters.
    std::set<std::string> wrappers;
    for (const auto& [name, members] : structures)
        if (rewriting::streamInside(name, 0, structures, t))
            wrappers.insert(name);
    // A patch of no control points; a local patch takes its value where it
    // is declared; streams are no members of structures.
    auto inFunctionBody = [&](size_t at) {
        for (const rewriting::FunctionSpan& f : names.functionSpans())
            if (f.body != npos && at > f.body && at < f.end)
                return true;
        return false;
    };
    for (size_t k = 0; k + 1 < t.size(); ++k) {
        if (t[k].kind != Token::Ident || !isPunct(t, k + 1, "<") || (!isPatch(t[k].text) && !isStream(t[k].text)))
            continue;
        const size_t open = rewriting::enclosingOpening(t, k);
        const bool parameter = open != npos && isPunct(t, open, "(");
        const bool member = open != npos && isPunct(t, open, "{") && open >= 2
            && ((t[open - 1].kind == Token::Ident && t[open - 2].text == "struct") || t[open - 1].text == "struct");
        const size_t close = rewriting::angleClosing(t, k + 1);
        if (isPatch(t[k].text) && close != npos && t[close - 1].kind == Token::Number
            && std::strtol(t[close - 1].text.c_str(), nullptr, 0) == 0)
            found.push_back({k, logLine(place(t[k]), "'" + t[k].text + "': a patch holds at least one control point")});
        else if (isPatch(t[k].text) && !parameter && inFunctionBody(k) && close != npos && close + 1 < t.size()
            && t[close + 1].kind == Token::Ident && !isPunct(t, close + 2, "="))
            found.push_back({close + 1, logLine(place(t[close + 1]),
                "'" + t[close + 1].text + "': a local " + t[k].text + " needs an initial value")});
        else if (isStream(t[k].text) && member && !wrappers.count(t[open - 1].text))
            found.push_back({k, logLine(place(t[k]), "'" + t[k].text + "' cannot be a member of a structure")});
    }
    for (size_t k = 0; k + 1 < t.size(); ++k) {
        if (t[k].kind != Token::Ident || !wrappers.count(t[k].text) || t[k + 1].kind != Token::Ident
            || (k > 0 && t[k - 1].text == "struct" && isPunct(t, k + 1, "{")))
            continue;
        // A wrapper's own member is the stream it holds.
        const size_t open = rewriting::enclosingOpening(t, k);
        const bool wrapperMember = open != npos && open >= 1 && isPunct(t, open, "{") && wrappers.count(t[open - 1].text);
        if ((open == npos || !isPunct(t, open, "(")) && !wrapperMember)
            found.push_back({k + 1, logLine(place(t[k + 1]), "'" + t[k + 1].text + "': a '" + t[k].text
                + "' holds a stream, which is only a geometry stage's parameter")});
    }
    return inProgramOrder(std::move(found));
}

} // namespace d3d11gl
