#include "platform/d3d11/compiler/ParseCrashRefusals.h"

#include "platform/d3d11/compiler/Declarators.h"
#include "platform/d3d11/compiler/RefusalLines.h"
#include "platform/d3d11/compiler/StreamParameters.h"

#include <initializer_list>
#include <map>
#include <set>

namespace d3d11gl {

using rewriting::Token;

namespace {

bool isString(const Token& t) { return t.kind == Token::Punct && !t.text.empty() && t.text[0] == '"'; }

bool isWordIn(const Token& t, std::initializer_list<const char*> words)
{
    if (t.kind != Token::Ident)
        return false;
    for (const char* w : words)
        if (t.text == w)
            return true;
    return false;
}

// What is wrong with one parameter [first, last) of the entry point of a
// geometry stage (`geometry`) or a hull stage; empty when nothing is.
std::string entryParameterFault(
    const std::vector<Token>& t, size_t first, size_t last, bool geometry, const std::set<std::string>& wrappers)
{
    bool primitive = false, array = false, inout = false, out = false, stream = false, patch = false;
    bool systemValue = false, uniform = false;
    std::string name;
    for (size_t k = first; k < last; ++k) {
        if (isWordIn(t[k], {"point", "line", "triangle", "lineadj", "triangleadj"}))
            primitive = true;
        else if (isWordIn(t[k], {"inout"}))
            inout = true;
        else if (isWordIn(t[k], {"out"}))
            out = true;
        else if (isWordIn(t[k], {"PointStream", "LineStream", "TriangleStream"})
            || (t[k].kind == Token::Ident && wrappers.count(t[k].text)))
            stream = true;
        else if (isWordIn(t[k], {"InputPatch", "OutputPatch"}))
            patch = true;
        else if (isWordIn(t[k], {"uniform"}))
            uniform = true;
        else if (rewriting::isPunct(t, k, "[") && name.size() > 0)
            array = true;
        if (rewriting::isPunct(t, k, ":") && k + 1 < last && t[k + 1].kind == Token::Ident
            && t[k + 1].text.size() > 3 && (t[k + 1].text.compare(0, 3, "SV_") == 0 || t[k + 1].text.compare(0, 3, "sv_") == 0))
            systemValue = true;
        if (t[k].kind == Token::Ident && (k + 1 == last || rewriting::isPunct(t, k + 1, "[")
            || rewriting::isPunct(t, k + 1, ":") || rewriting::isPunct(t, k + 1, "=")) && name.empty())
            name = t[k].text;
    }
    if (!geometry)
        return out || inout ? "'" + name + "' : a hull stage's control-point function has no output parameters"
                            : std::string();
    // glslang crashes on a geometry stage's patch without a name or in an array.
    if (patch && name.empty())
        return "'InputPatch' : a geometry stage's InputPatch parameter needs a name";
    if (patch && array)
        return "'" + name + "' : a geometry stage's InputPatch parameter cannot be an array";
    if (patch || uniform)
        return std::string();
    if (primitive && !array)
        return "'" + name + "' : the input primitive of a geometry stage must be an array";
    if ((inout || out) && !stream)
        return "'" + name + "' : a geometry stage's output must be a PointStream, LineStream or TriangleStream";
    // An array without a primitive type is the entry point's own message (EntrySemantics.h).
    if (!primitive && !stream && !systemValue && !array)
        return "'" + name + "' : a parameter of a geometry stage must be an input primitive, a stream or a "
                            "system value";
    return std::string();
}

// The first fault of the parameters of the definition of `entry`.
std::string entryParametersRefused(
    const std::vector<Token>& t, const std::string& entry, bool geometry, const std::function<TokenPlace(const Token&)>& place)
{
    // Structures that hold a stream as their one member stand for it.
    const std::map<std::string, std::vector<Declarator>> structures = structureMembers(t);
    std::set<std::string> wrappers;
    for (const auto& [name, members] : structures)
        if (rewriting::streamInside(name, 0, structures, t))
            wrappers.insert(name);
    int braces = 0;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (rewriting::isPunct(t, i, "{"))
            ++braces;
        else if (rewriting::isPunct(t, i, "}"))
            --braces;
        if (braces != 0 || t[i].kind != Token::Ident || t[i].text != entry || !rewriting::isPunct(t, i + 1, "("))
            continue;
        const size_t close = rewriting::matching(t, i + 1);
        if (close >= t.size())
            return std::string();
        size_t first = i + 2;
        int depth = 0;
        for (size_t k = i + 2; k <= close; ++k) {
            if (rewriting::isPunct(t, k, "(") || rewriting::isPunct(t, k, "[") || rewriting::isPunct(t, k, "<"))
                ++depth;
            else if (rewriting::isPunct(t, k, ")") || rewriting::isPunct(t, k, "]") || rewriting::isPunct(t, k, ">"))
                --depth;
            if (k == close || (depth == 0 && rewriting::isPunct(t, k, ","))) {
                if (first < k) {
                    const std::string fault = entryParameterFault(t, first, k, geometry, wrappers);
                    if (!fault.empty())
                        return logLine(place(t[first]), fault);
                }
                first = k + 1;
            }
        }
    }
    return std::string();
}

// Words that stand before an expression, not a type before a name.
bool isStatementWord(const Token& t)
{
    return isWordIn(t, {"return", "case", "else", "do", "in", "out", "inout", "uniform", "const", "static"});
}

// A case label that names something other than a constant (`case 1 + a:`
// with `uint a = 1;`): glslang takes it and crashes making its code.
std::string caseLabelsRefused(const std::vector<Token>& t, const std::function<TokenPlace(const Token&)>& place)
{
    std::set<std::string> constants;
    for (size_t i = 0; i < t.size(); ++i) {
        if (!isWordIn(t[i], {"const"}))
            continue;
        // `const type name =`, also `static const type name[2] =`: the name
        // is the last word before the `=`, `[` or `;`.
        std::string name;
        for (size_t k = i + 1; k < t.size() && !rewriting::isPunct(t, k, "=") && !rewriting::isPunct(t, k, ";")
             && !rewriting::isPunct(t, k, "["); ++k)
            if (t[k].kind == Token::Ident)
                name = t[k].text;
        constants.insert(name);
    }
    for (size_t i = 0; i < t.size(); ++i) {
        if (!isWordIn(t[i], {"case"}))
            continue;
        for (size_t k = i + 1; k < t.size() && !rewriting::isPunct(t, k, ":"); ++k) {
            if (t[k].kind == Token::Ident && constants.count(t[k].text) == 0 && !rewriting::isPunct(t, k + 1, "(")
                && !rewriting::isScalarTypeName(t[k].text))
                return logLine(place(t[k]), "'" + t[k].text + "' : a case label must be a constant expression");
        }
    }
    return std::string();
}

// A global variable used in a function above its declaration (Direct3D's
// compiler reads from the top and knows no later declaration): glslang
// makes the use a variable of its own and crashes on the declaration.
std::string usesBeforeDeclarationRefused(const std::vector<Token>& t, const std::function<TokenPlace(const Token&)>& place)
{
    // Globals: `type name` at global scope followed by `;`, `=`, `:`, `[` or `,`.
    std::map<std::string, size_t> globals;
    int braces = 0, nested = 0;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (rewriting::isPunct(t, i, "{"))
            ++braces;
        else if (rewriting::isPunct(t, i, "}"))
            --braces;
        else if (rewriting::isPunct(t, i, "(") || rewriting::isPunct(t, i, "["))
            ++nested;
        else if (rewriting::isPunct(t, i, ")") || rewriting::isPunct(t, i, "]"))
            --nested;
        if (braces == 0 && nested == 0 && i > 0 && t[i].kind == Token::Ident && t[i - 1].kind == Token::Ident
            && !isWordIn(t[i - 1], {"struct", "cbuffer", "tbuffer", "typedef", "return"})
            && (rewriting::isPunct(t, i + 1, ";") || rewriting::isPunct(t, i + 1, "=")
                || rewriting::isPunct(t, i + 1, ":") || rewriting::isPunct(t, i + 1, "[")
                || rewriting::isPunct(t, i + 1, ",")))
            globals.emplace(t[i].text, i);
    }
    if (globals.empty())
        return std::string();
    // Uses inside bodies before the declaration, where the body declares no
    // such name of its own before the use.
    braces = 0;
    size_t bodyStart = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (rewriting::isPunct(t, i, "{") && braces++ == 0)
            bodyStart = i;
        else if (rewriting::isPunct(t, i, "}"))
            --braces;
        if (braces == 0 || t[i].kind != Token::Ident)
            continue;
        auto global = globals.find(t[i].text);
        if (global == globals.end() || global->second < i || (i > 0 && rewriting::isPunct(t, i - 1, ".")))
            continue;
        // A declaration of the name in this body (or the function's
        // parameters, before it) makes it another variable.
        auto declares = [&](size_t k) { return k > 0 && t[k - 1].kind == Token::Ident && !isStatementWord(t[k - 1]); };
        bool ownName = declares(i);
        size_t from = bodyStart;
        while (from > 0 && !rewriting::isPunct(t, from - 1, ";") && !rewriting::isPunct(t, from - 1, "}"))
            --from;
        for (size_t k = from; k < i && !ownName; ++k)
            ownName = t[k].text == t[i].text && declares(k);
        if (!ownName)
            return logLine(place(t[i]), "X3004: undeclared identifier '" + t[i].text + "'");
    }
    return std::string();
}

} // namespace

// A member of a structure that is a string (`struct { float a; string b; }`),
// on which glslang 12 fails with an internal error whether the structure
// is used or not.
std::string structureStringsRefused(const std::vector<Token>& t, const std::function<TokenPlace(const Token&)>& place)
{
    for (size_t k = 0; k + 1 < t.size(); ++k) {
        if (t[k].kind != Token::Ident || t[k].text != "struct")
            continue;
        const size_t open = t[k + 1].kind == Token::Ident ? k + 2 : k + 1;
        const size_t close = rewriting::isPunct(t, open, "{") ? rewriting::matching(t, open) : std::string::npos;
        if (close == std::string::npos)
            continue;
        for (size_t m = open + 1; m + 1 < close; ++m)
            if (t[m].kind == Token::Ident && t[m].text == "string" && t[m + 1].kind == Token::Ident
                && (rewriting::isPunct(t, m - 1, "{") || rewriting::isPunct(t, m - 1, ";")))
                return logLine(
                    place(t[m]), "X3000: '" + t[m + 1].text + "': a member of a structure cannot be a string");
    }
    return std::string();
}

std::string parseCrashesRefused(const std::vector<Token>& t, const std::string& entry, const std::string& target,
    const std::function<TokenPlace(const Token&)>& place)
{
    if (std::string refused = structureStringsRefused(t, place); !refused.empty())
        return refused;
    if (std::string refused = caseLabelsRefused(t, place); !refused.empty())
        return refused;
    if (std::string refused = usesBeforeDeclarationRefused(t, place); !refused.empty())
        return refused;
    if (target.rfind("gs_", 0) == 0 || target.rfind("hs_", 0) == 0) {
        const std::string refused = entryParametersRefused(t, entry, target[0] == 'g', place);
        if (!refused.empty())
            return refused;
    }
    const bool shaderModel5 = target.size() >= 6 && target.compare(2, 4, "_5_0") == 0;
    bool definesMsad4 = false, definesSampleQuery = false;
    for (size_t i = 1, depth = 0; i + 1 < t.size(); ++i) {
        if (rewriting::isPunct(t, i, "{"))
            ++depth;
        else if (rewriting::isPunct(t, i, "}") && depth > 0)
            --depth;
        else if (depth == 0 && t[i].kind == Token::Ident && t[i - 1].kind == Token::Ident
            && rewriting::isPunct(t, i + 1, "(")) {
            definesMsad4 = definesMsad4 || t[i].text == "msad4";
            definesSampleQuery = definesSampleQuery || t[i].text == "GetRenderTargetSampleCount"
                || t[i].text == "GetRenderTargetSamplePosition";
        }
    }
    // The front end defines the render target's sample queries for a pixel
    // stage of Shader Model 4.1 or 5 (sampleQueryStandIns in HlslFrontEnd.cpp).
    const bool sampleQueriesDefined = !definesSampleQuery && target.rfind("ps_", 0) == 0
        && (shaderModel5 || target == "ps_4_1");
    int braces = 0, nested = 0; // depth of { } and of ( ) and [ ]
    for (size_t i = 0; i < t.size(); ++i) {
        const Token& token = t[i];
        // An attribute's argument list with an empty argument (`[numthreads()]`).
        if (rewriting::isPunct(t, i, "[") && i + 2 < t.size() && t[i + 1].kind == Token::Ident
            && rewriting::isPunct(t, i + 2, "(") && rewriting::opensAttribute(t, i)) {
            const size_t close = rewriting::matching(t, i + 2);
            for (size_t k = i + 2; k < close && k + 1 < t.size(); ++k)
                if ((rewriting::isPunct(t, k, "(") || rewriting::isPunct(t, k, ","))
                    && (rewriting::isPunct(t, k + 1, ")") || rewriting::isPunct(t, k + 1, ",")))
                    return logLine(place(t[k + 1]), "X3000: syntax error: unexpected token '" + t[k + 1].text + "'");
        }
        // msad4 is Shader Model 5's; below it, and where the program defines
        // a function of that name (which would meet glslang's own), a call
        // is refused. Elsewhere the front end defines it (HlslFrontEnd.cpp).
        if (token.kind == Token::Ident && token.text == "msad4" && rewriting::isPunct(t, i + 1, "(")) {
            if (!shaderModel5)
                return logLine(place(token), "X3004: 'msad4': intrinsic function needs Shader Model 5 (target "
                    + target + ")");
            if (definesMsad4)
                return logLine(place(token), "'msad4' : a function of the intrinsic msad4's name is not supported by "
                    "this HLSL compiler");
        }
        // Elsewhere (another stage, Shader Model 4.0, or a program that
        // defines a function of either name) glslang crashes on the calls.
        if (!sampleQueriesDefined && token.kind == Token::Ident && rewriting::isPunct(t, i + 1, "(")
            && (token.text == "GetRenderTargetSampleCount" || token.text == "GetRenderTargetSamplePosition"))
            return logLine(place(token), "'" + token.text + "' : the render target's sample count and sample "
                "positions are not supported by this HLSL compiler");
        if (token.kind == Token::Punct) {
            if (token.text == "{")
                ++braces;
            else if (token.text == "}")
                --braces;
            else if (token.text == "(" || token.text == "[")
                ++nested;
            else if (token.text == ")" || token.text == "]")
                --nested;
        }
        // `type name (` at global scope, outside any parentheses or attribute.
        if (braces != 0 || nested != 0 || i < 1 || token.kind != Token::Ident || !rewriting::isPunct(t, i + 1, "(")
            || !(t[i - 1].kind == Token::Ident || rewriting::isPunct(t, i - 1, ">")))
            continue;
        const size_t close = rewriting::matching(t, i + 1);
        if (close >= t.size() || close + 1 >= t.size())
            continue;
        for (size_t k = i + 2; k < close; ++k) {
            if (isString(t[k]) || (t[k].kind == Token::Ident && (t[k].text == "string" || t[k].text == "String")))
                return logLine(place(t[k]), "X3000: a parameter of '" + token.text
                        + "' is a string or holds one, which a function cannot take");
        }
        const Token& next = t[close + 1];
        if (next.kind == Token::Punct && (next.text == "{" || next.text == ";" || next.text == ":"))
            continue;
        return logLine(place(next), "X3000: syntax error: unexpected token '" + next.text + "'");
    }
    return std::string();
}

} // namespace d3d11gl
