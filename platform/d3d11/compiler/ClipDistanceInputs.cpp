#include "platform/d3d11/compiler/ClipDistanceInputs.h"

#include "platform/d3d11/compiler/RewriteTokens.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace d3d11gl {

using namespace rewriting;

namespace {

bool isDistanceSemantic(const std::string& name)
{
    std::string up = name;
    std::transform(up.begin(), up.end(), up.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return up.rfind("SV_CLIPDISTANCE", 0) == 0 || up.rfind("SV_CULLDISTANCE", 0) == 0;
}

// The semantic of the declaration [b, e): the name after its ":", if any.
std::string semanticOf(const std::vector<Token>& t, size_t b, size_t e)
{
    for (size_t k = b; k + 1 < e; ++k)
        if (isPunct(t, k, ":") && t[k + 1].kind == Token::Ident)
            return t[k + 1].text;
    return {};
}

struct StructInfo {
    bool distance = false;           // a member of its own carries the semantic
    std::set<std::string> typeNames; // every name its members' declarations use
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
        StructInfo& info = out[t[i + 1].text];
        for (size_t s = i + 3; s < close;) {
            size_t e = s;
            while (e < close && !isPunct(t, e, ";"))
                ++e;
            info.distance = info.distance || isDistanceSemantic(semanticOf(t, s, e));
            for (size_t k = s; k < e; ++k)
                if (t[k].kind == Token::Ident)
                    info.typeNames.insert(t[k].text);
            s = e + 1;
        }
        i = close;
    }
    return out;
}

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

} // namespace

std::string geometryClipDistanceInputRefusal(const std::string& preprocessed, const std::string& entry)
{
    return geometryClipDistanceInputRefusal(lex(preprocessed).code, entry);
}

std::string geometryClipDistanceInputRefusal(const std::vector<Token>& t, const std::string& entry)
{
    const auto structs = structures(t);
    for (size_t i = 1; i + 1 < t.size(); ++i) {
        if (t[i].kind != Token::Ident || t[i].text != entry || !isPunct(t, i + 1, "(") || isPunct(t, i - 1, "."))
            continue;
        if (t[i - 1].kind != Token::Ident)
            continue; // a call, not a declaration
        for (const auto& [b, e] : arguments(t, i + 1)) {
            bool output = false, distance = isDistanceSemantic(semanticOf(t, b, e));
            for (size_t k = b; k < e; ++k) {
                if (t[k].kind != Token::Ident)
                    continue;
                output = output || t[k].text == "out" || t[k].text == "inout";
                std::set<std::string> seen;
                distance = distance || carriesDistance(structs, t[k].text, seen);
            }
            if (distance && !output)
                return "the geometry stage '" + entry
                    + "' takes SV_ClipDistance or SV_CullDistance as an input, which this compiler does not support";
        }
    }
    return {};
}

} // namespace d3d11gl
