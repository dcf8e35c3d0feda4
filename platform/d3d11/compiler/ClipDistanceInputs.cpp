#include "platform/d3d11/compiler/ClipDistanceInputs.h"

#include "platform/d3d11/compiler/ConstructRewrites.h"
#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/RewriteTokens.h"
#include "platform/d3d11/compiler/StringHelpers.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace d3d11gl {

using namespace rewriting;

namespace {

const char* const copySuffix = "_d3dGsIn";

bool isDistanceSemantic(const std::string& name) { return !distanceInputSemantic(name).empty(); }

// The index of the semantic token of the declaration [b, e): the name after
// its ":", or npos.
size_t semanticAt(const std::vector<Token>& t, size_t b, size_t e)
{
    for (size_t k = b; k + 1 < e; ++k)
        if (isPunct(t, k, ":") && t[k + 1].kind == Token::Ident)
            return k + 1;
    return std::string::npos;
}

std::string semanticOf(const std::vector<Token>& t, size_t b, size_t e)
{
    size_t at = semanticAt(t, b, e);
    return at == std::string::npos ? std::string() : t[at].text;
}

// The index of the name that the declaration [b, e) declares: the name
// before its first "[" or ":", or its last token; npos when that is no name.
size_t declaredNameAt(const std::vector<Token>& t, size_t b, size_t e)
{
    size_t end = e;
    for (size_t k = b; k < e; ++k) {
        if (isPunct(t, k, "[") || isPunct(t, k, ":")) {
            end = k;
            break;
        }
    }
    return end > b && t[end - 1].kind == Token::Ident ? end - 1 : std::string::npos;
}

struct StructInfo {
    bool distance = false;           // a member of its own carries the semantic
    bool simple = true;              // one member per declaration, each of a name
    std::set<std::string> typeNames; // every name its members' declarations use
    std::string copy;                // the definition of its copy, respelt
    std::vector<std::string> members;
};

std::map<std::string, StructInfo> structures(const std::vector<Token>& t)
{
    std::map<std::string, StructInfo> out;
    for (size_t i = 0; i + 2 < t.size(); ++i) {
        if (t[i].kind != Token::Ident || t[i].text != "struct" || t[i + 1].kind != Token::Ident
            || !isPunct(t, i + 2, "{"))
            continue;
        size_t close = matching(t, i + 2);
        if (close == std::string::npos)
            break;
        const std::string& name = t[i + 1].text;
        StructInfo info;
        info.copy = "struct " + name + copySuffix + " {";
        for (size_t s = i + 3; s < close;) {
            size_t e = s;
            while (e < close && !isPunct(t, e, ";")) {
                if (isPunct(t, e, ",") || isPunct(t, e, "{") || isPunct(t, e, "("))
                    info.simple = false;
                ++e;
            }
            if (e == s) {
                ++s;
                continue;
            }
            size_t semantic = semanticAt(t, s, e);
            bool distance = semantic != std::string::npos && isDistanceSemantic(t[semantic].text);
            info.distance = info.distance || distance;
            for (size_t k = s; k < e; ++k)
                if (t[k].kind == Token::Ident)
                    info.typeNames.insert(t[k].text);
            size_t member = declaredNameAt(t, s, e);
            if (member == std::string::npos)
                info.simple = false;
            else
                info.members.push_back(t[member].text);
            info.copy += ' ';
            info.copy += distance ? joined(t, s, semantic) + ' ' + distanceInputSemantic(t[semantic].text)
                    + (semantic + 1 < e ? ' ' + joined(t, semantic + 1, e) : std::string())
                                  : joined(t, s, e);
            info.copy += ';';
            s = e + 1;
        }
        info.copy += " };";
        out[name] = std::move(info);
        i = close;
    }
    return out;
}

// True when the structure `type` carries a distance in a member of a
// member structure (at any depth), which the respelling does not reach.
bool carriesDistance(const std::map<std::string, StructInfo>& structs, const std::string& type,
    std::set<std::string>& seen)
{
    auto it = structs.find(type);
    if (it == structs.end() || !seen.insert(type).second)
        return false;
    if (it->second.distance)
        return true;
    for (const std::string& name : it->second.typeNames)
        if (carriesDistance(structs, name, seen))
            return true;
    return false;
}

bool isOutput(const std::vector<Token>& t, size_t b, size_t e)
{
    for (size_t k = b; k < e; ++k)
        if (t[k].kind == Token::Ident && (t[k].text == "out" || t[k].text == "inout"))
            return true;
    return false;
}

// True when one of the parameters of the list at `open` is a stream that
// the function appends to: it is a geometry stage.
bool takesAStream(const std::vector<Token>& t, size_t open)
{
    for (const auto& [b, e] : arguments(t, open))
        for (size_t k = b; k < e; ++k)
            if (t[k].kind == Token::Ident && t[k].text.size() > 6
                && t[k].text.compare(t[k].text.size() - 6, 6, "Stream") == 0)
                return true;
    return false;
}

// The index of the parameter list's "(" of each definition or declaration
// of `entry` that takes a stream, as the table of names finds them.
std::vector<size_t> entryDeclarations(const std::vector<Token>& t, const NameTable& names, const std::string& entry)
{
    std::vector<size_t> out;
    for (const FunctionSpan& f : names.functionSpans())
        if (f.name == entry && takesAStream(t, f.open))
            out.push_back(f.open);
    return out;
}

} // namespace

std::string distanceInputSemantic(const std::string& semantic)
{
    std::string up = upper(semantic);
    const char* prefix = nullptr;
    if (up.rfind("SV_CLIPDISTANCE", 0) == 0)
        prefix = clipDistanceInputSemantic;
    else if (up.rfind("SV_CULLDISTANCE", 0) == 0)
        prefix = cullDistanceInputSemantic;
    else
        return {};
    std::string index = up.substr(15);
    if (index.find_first_not_of("0123456789") != std::string::npos)
        return {};
    return prefix + (index.empty() ? std::string("0") : index);
}

GeometryDistanceInputs learnGeometryDistanceInputs(const std::vector<Token>& t)
{
    return learnGeometryDistanceInputs(t, NameTable(t));
}

GeometryDistanceInputs learnGeometryDistanceInputs(const std::vector<Token>& t, const NameTable& names)
{
    GeometryDistanceInputs out;
    auto all = structures(t);
    std::map<std::string, StructInfo> respelt;
    for (auto& [name, info] : all)
        if (info.distance && info.simple)
            respelt[name] = info;
    // The definitions of functions that take a stream.
    for (const FunctionSpan& f : names.functionSpans()) {
        const size_t i = f.open - 1, open = f.open;
        if (f.body == std::string::npos || out.entries.count(f.name) != 0 || !takesAStream(t, open))
            continue;
        GeometryDistanceInputs::Entry entry;
        std::set<std::string> copied;
        for (const auto& [b, e] : arguments(t, open)) {
            std::string& parameter = entry.parameters.emplace_back();
            if (isOutput(t, b, e))
                continue;
            if (size_t semantic = semanticAt(t, b, e);
                semantic != std::string::npos && isDistanceSemantic(t[semantic].text)) {
                parameter = joined(t, b, semantic) + ' ' + distanceInputSemantic(t[semantic].text)
                    + (semantic + 1 < e ? ' ' + joined(t, semantic + 1, e) : std::string());
                continue;
            }
            size_t name = declaredNameAt(t, b, e);
            if (name == std::string::npos || !isPunct(t, name + 1, "["))
                continue;
            size_t dimsClose = matching(t, name + 1);
            if (dimsClose == std::string::npos || dimsClose == name + 2)
                continue; // no size to copy
            for (size_t k = b; k < name; ++k) {
                auto found = t[k].kind == Token::Ident ? respelt.find(t[k].text) : respelt.end();
                if (found == respelt.end())
                    continue;
                const std::string& original = t[name].text;
                const std::string raw = original + copySuffix;
                const std::string count = joined(t, name + 2, dimsClose);
                for (const std::string& piece :
                    {joined(t, b, k), found->first + copySuffix, joined(t, k + 1, name), raw, joined(t, name + 1, e)})
                    if (!piece.empty())
                        parameter += (parameter.empty() ? "" : " ") + piece;
                if (copied.insert(found->first).second)
                    entry.definitions += found->second.copy + ' ';
                entry.copies += ' ' + found->first + ' ' + original + '[' + count
                    + "]; for (uint d3dGsIn_i = 0; d3dGsIn_i < (" + count + "); ++d3dGsIn_i) {";
                for (const std::string& member : found->second.members)
                    entry.copies += ' ' + original + "[d3dGsIn_i]." + member + " = " + raw + "[d3dGsIn_i]." + member + ';';
                entry.copies += " }";
                break;
            }
        }
        if (std::any_of(entry.parameters.begin(), entry.parameters.end(), [](const std::string& p) { return !p.empty(); }))
            out.entries[t[i].text] = std::move(entry);
    }
    return out;
}

std::vector<Edit> geometryDistanceInputEdits(const std::string& text, const std::vector<Token>& t,
    const NameTable& names, const GeometryDistanceInputs& inputs, const std::string& entry)
{
    std::vector<Edit> edits;
    auto found = inputs.entries.find(entry);
    if (found == inputs.entries.end())
        return edits;
    const GeometryDistanceInputs::Entry& respelt = found->second;
    // The entry point's definition, as the table of names finds it.
    for (const FunctionSpan& f : names.functionSpans()) {
        if (f.name != entry || f.body == std::string::npos)
            continue;
        const auto parameters = arguments(t, f.open);
        if (parameters.size() != respelt.parameters.size())
            continue; // another overload
        for (size_t p = 0; p < parameters.size(); ++p) {
            const auto [b, e] = parameters[p];
            if (respelt.parameters[p].empty() || b >= e)
                continue;
            size_t from = t[b].begin, to = t[e - 1].end;
            edits.push_back({from, to - from, keepingLines(text, from, to, respelt.parameters[p])});
        }
        // The copies of the structures go before the entry point's statement,
        // its attributes ([maxvertexcount(n)] and the like) included.
        if (!respelt.definitions.empty())
            edits.push_back({t[f.start].begin, 0, respelt.definitions});
        if (!respelt.copies.empty())
            edits.push_back({t[f.body].end, 0, respelt.copies});
        break;
    }
    return edits;
}

std::set<std::string> domainStages(const std::vector<Token>& t, const NameTable& names)
{
    std::set<std::string> out;
    // The attributes that begin each function's statement.
    for (const FunctionSpan& f : names.functionSpans()) {
        bool domain = false, patchConstants = false;
        for (size_t k = f.start; k < f.open && isPunct(t, k, "[");) {
            const size_t close = matching(t, k);
            if (close == std::string::npos)
                break;
            const std::string word = k + 1 < close ? upper(t[k + 1].text) : std::string();
            domain = domain || word == "DOMAIN";
            patchConstants = patchConstants || word == "PATCHCONSTANTFUNC";
            k = close + 1;
        }
        if (domain && !patchConstants)
            out.insert(f.name);
    }
    return out;
}

std::vector<Edit> domainDistanceEdits(const Tokens& tokens) { return distanceSemanticEdits(tokens, {}); }

std::vector<Edit> distanceSemanticEdits(const Tokens& tokens, std::vector<Edit> kept)
{
    std::vector<Edit> edits = kept;
    auto inKept = [&kept](const Token& token) {
        return std::any_of(kept.begin(), kept.end(), [&token](const Edit& e) {
            return e.length > 0 && token.begin >= e.at && token.end <= e.at + e.length;
        });
    };
    auto respell = [&](const std::vector<Token>& list) {
        for (const Token& token : list)
            if (token.kind == Token::Ident && isDistanceSemantic(token.text) && !inKept(token))
                edits.push_back({token.begin, token.end - token.begin, distanceInputSemantic(token.text)});
    };
    respell(tokens.code);
    for (const std::vector<Token>& define : tokens.defines)
        respell(define); // a semantic given by a macro
    return edits;
}

std::string geometryClipDistanceInputRefusal(const std::string& preprocessed, const std::string& entry)
{
    return geometryClipDistanceInputRefusal(lex(preprocessed).code, entry);
}

std::string geometryClipDistanceInputRefusal(const std::vector<Token>& t, const std::string& entry)
{
    return geometryClipDistanceInputRefusal(t, NameTable(t), entry);
}

std::string geometryClipDistanceInputRefusal(const std::vector<Token>& t, const NameTable& names, const std::string& entry)
{
    const auto structs = structures(t);
    for (size_t open : entryDeclarations(t, names, entry)) {
        for (const auto& [b, e] : arguments(t, open)) {
            if (isOutput(t, b, e) || isDistanceSemantic(semanticOf(t, b, e)))
                continue;
            bool distance = false, respelt = false;
            for (size_t k = b; k < e; ++k) {
                if (t[k].kind != Token::Ident)
                    continue;
                std::set<std::string> seen;
                if (!carriesDistance(structs, t[k].text, seen))
                    continue;
                distance = true;
                // Respelt: a structure with distances of its own, one member
                // each declaration, none of them inside a member structure,
                // taken as an array.
                const StructInfo& info = structs.at(t[k].text);
                bool nested = false;
                for (const std::string& type : info.typeNames) {
                    std::set<std::string> inner;
                    nested = nested || (type != t[k].text && carriesDistance(structs, type, inner));
                }
                size_t name = declaredNameAt(t, b, e);
                respelt = info.distance && info.simple && !nested && name != std::string::npos
                    && isPunct(t, name + 1, "[");
            }
            if (distance && !respelt)
                return "the geometry stage '" + entry
                    + "' takes SV_ClipDistance or SV_CullDistance as an input inside a member structure or a "
                      "declaration of several members, which this compiler does not support";
        }
    }
    return {};
}

} // namespace d3d11gl
