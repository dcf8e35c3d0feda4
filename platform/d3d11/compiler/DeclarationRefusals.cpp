#include "platform/d3d11/compiler/DeclarationRefusals.h"

#include "platform/d3d11/compiler/AggregateFill.h"
#include "platform/d3d11/compiler/Declarators.h"
#include "platform/d3d11/compiler/RefusalLines.h"
#include "platform/d3d11/compiler/StringHelpers.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>

namespace d3d11gl {

namespace {

using rewriting::Token;
using rewriting::isPunct;

bool isMajority(const std::string& word) { return word == "row_major" || word == "column_major"; }

// A matrix type's name: `matrix`, or of a scalar type and its rows and columns (`float4x4`, `int1x3`).
bool isMatrixName(const std::string& name)
{
    if (name == "matrix")
        return true;
    const size_t n = name.size();
    return n > 3 && name[n - 2] == 'x' && name[n - 1] >= '1' && name[n - 1] <= '4' && name[n - 3] >= '1'
        && name[n - 3] <= '4' && rewriting::isScalarTypeName(name.substr(0, n - 3));
}

// What a typedef defines: the type it names (its first token; "struct" for
// a structure), and whether it is an array.
struct Alias {
    std::string type;
    bool array = false;
};

// The typedefs of the program, by name.
std::map<std::string, Alias> typedefs(const std::vector<Token>& t)
{
    std::map<std::string, Alias> out;
    for (size_t k = 0; k < t.size(); ++k) {
        if (!isWord(t, k, "typedef"))
            continue;
        Alias alias;
        size_t at = k + 1;
        while (at < t.size() && t[at].kind == Token::Ident && isDeclarationModifier(t[at].text))
            ++at;
        if (at >= t.size())
            break;
        alias.type = t[at].text;
        if (isPunct(t, at + 1, "<")) {
            const size_t close = rewriting::angleClosing(t, at + 1);
            if (close == npos)
                continue;
            at = close;
        } else if (alias.type == "struct" && at + 1 < t.size() && t[at + 1].kind == Token::Ident)
            ++at; // typedef struct apple apple_t
        ++at;
        if (at < t.size() && t[at].kind == Token::Ident) {
            alias.array = isPunct(t, at + 1, "[");
            out[t[at].text] = alias;
        }
    }
    return out;
}

// The modifier runs: `static const row_major` before a type, and what follows.
void modifierRuns(const std::vector<Token>& t, const rewriting::NameTable& names,
    const std::map<std::string, bool>& typedefRowMajor, const std::function<TokenPlace(const Token&)>& place,
    Refusals& out)
{
    const std::map<std::string, Alias> aliases = typedefs(t);
    auto inFunctionBody = [&](size_t at) {
        for (const rewriting::FunctionSpan& f : names.functionSpans())
            if (f.body != npos && at > f.body && at < f.end)
                return true;
        return false;
    };
    for (size_t k = 0; k < t.size(); ++k) {
        const bool modifier = t[k].kind == Token::Ident && (isDeclarationModifier(t[k].text) || t[k].text == "typedef");
        if (!modifier || (k > 0 && t[k - 1].kind == Token::Ident && isDeclarationModifier(t[k - 1].text)))
            continue;
        size_t end = k;
        std::vector<size_t> majorities;
        size_t staticAt = npos, uniformAt = npos, constAt = npos, externAt = npos, outputAt = npos, twiceAt = npos;
        size_t directionAt = npos; // in, out or inout
        size_t constantAt = npos, interpolatedAt = npos; // nointerpolation; linear, centroid, noperspective, sample
        bool input = false, onlyOutput = false; // in or inout given; out alone
        bool typedefRun = false, externRun = false;
        std::set<std::string> given;
        for (; end < t.size() && t[end].kind == Token::Ident
             && (isDeclarationModifier(t[end].text) || t[end].text == "typedef");
             ++end) {
            const std::string& w = t[end].text;
            if (isMajority(w))
                majorities.push_back(end);
            else if (!given.insert(w).second && twiceAt == npos)
                twiceAt = end;
            externAt = w == "extern" && externAt == npos ? end : externAt;
            outputAt = (w == "out" || w == "inout") && outputAt == npos ? end : outputAt;
            directionAt = (w == "in" || w == "out" || w == "inout") && directionAt == npos ? end : directionAt;
            input = input || w == "in" || w == "inout";
            onlyOutput = onlyOutput || w == "out";
            staticAt = w == "static" && staticAt == npos ? end : staticAt;
            uniformAt = w == "uniform" && uniformAt == npos ? end : uniformAt;
            constAt = w == "const" && constAt == npos ? end : constAt;
            constantAt = w == "nointerpolation" && constantAt == npos ? end : constantAt;
            const bool interpolated = w == "linear" || w == "centroid" || w == "noperspective" || w == "sample";
            interpolatedAt = interpolated && interpolatedAt == npos ? end : interpolatedAt;
            typedefRun = typedefRun || w == "typedef";
            externRun = externRun || w == "extern";
        }
        if (end >= t.size() || t[end].kind != Token::Ident)
            continue;
        // A variable named like a modifier (`float sample;`) ends no run of its own.
        if (isPunct(t, end, ";"))
            continue;
        // The type as the declaration names it: `struct apple` by its name.
        const std::string type = t[end].text == "struct" && end + 1 < t.size() ? t[end + 1].text : t[end].text;
        if (!majorities.empty()) {
            const std::string& first = t[majorities[0]].text;
            if (majorities.size() > 1) {
                const size_t second = majorities[1];
                out.push_back({second, logLine(place(t[second]), t[second].text == first
                        ? "'" + first + "' is given twice"
                        : "'" + t[second].text + "' conflicts with '" + first + "'")});
            } else {
                // What the majority is given to, through typedefs.
                std::string base = t[end].text;
                std::string aliasMajority;
                if (auto given = typedefRowMajor.find(base); given != typedefRowMajor.end())
                    aliasMajority = given->second ? "row_major" : "column_major";
                bool array = false;
                for (int depth = 0; depth < 16; ++depth) {
                    auto alias = aliases.find(base);
                    if (alias == aliases.end())
                        break;
                    array = array || alias->second.array;
                    base = alias->second.type;
                }
                const bool structure = base == "struct" || (names.declaresType(base) && !aliases.count(base));
                const bool numbers = rewriting::isNumericTypeName(base) || base == "vector";
                if (structure || array || (numbers && !isMatrixName(base)))
                    out.push_back({majorities[0], logLine(place(t[majorities[0]]),
                        "'" + first + "' applies only to matrices, not to '" + type + "'")});
                else if (!aliasMajority.empty() && aliasMajority != first)
                    out.push_back({majorities[0], logLine(place(t[majorities[0]]),
                        "'" + first + "' conflicts with the '" + aliasMajority + "' of '" + type + "'")});
            }
        }
        // A modifier is given once; static keeps a variable from the
        // application, which uniform and extern hand it to, so a local takes
        // neither of those, and a parameter that is uniform is an input.
        const size_t enclosing = rewriting::enclosingOpening(t, k);
        const bool inParentheses = enclosing != npos && isPunct(t, enclosing, "(");
        if (twiceAt != npos)
            out.push_back({twiceAt, logLine(place(t[twiceAt]), "'" + t[twiceAt].text + "' is given twice")});
        for (size_t other : {uniformAt, externAt})
            if (staticAt != npos && other != npos) {
                const size_t second = std::max(staticAt, other);
                out.push_back({second, logLine(place(t[second]), "'static' and '" + t[other].text
                        + "' cannot be used together")});
            }
        for (size_t at : {uniformAt, externAt})
            if (at != npos && staticAt == npos && !inParentheses && !typedefRun && inFunctionBody(k))
                out.push_back({at, logLine(place(t[at]), "'" + t[at].text + "' is not allowed on a local variable")});
        if (uniformAt != npos && outputAt != npos && inParentheses) {
            const size_t second = std::max(uniformAt, outputAt);
            out.push_back({second, logLine(place(t[second]), "'" + t[outputAt].text
                    + "' and 'uniform' cannot be used together: a uniform parameter is an input")});
        }
        // A value that is not interpolated has no other interpolation mode:
        // nointerpolation stands alone on a declaration.
        if (constantAt != npos && interpolatedAt != npos) {
            const size_t second = std::max(constantAt, interpolatedAt);
            out.push_back({second, logLine(place(t[second]), "'nointerpolation' and '" + t[interpolatedAt].text
                    + "' cannot be used together: a value that is not interpolated takes no other interpolation mode")});
        }
        // in, out and inout say which way a parameter's value goes: no
        // variable takes them; a parameter that is only an output is
        // written, never const (an inout one may be).
        if (directionAt != npos && !inParentheses && !typedefRun && (names.atTopLevel(k) || inFunctionBody(k)))
            out.push_back({directionAt, logLine(place(t[directionAt]), "'" + t[directionAt].text
                    + "': in/out qualifiers are only valid on parameters")});
        if (constAt != npos && onlyOutput && !input && inParentheses) {
            const size_t second = std::max(constAt, outputAt);
            out.push_back({second, logLine(place(t[second]), "'out' and 'const' cannot be used together: an output "
                    "parameter is written")});
        }
        // A const local takes its value where it is declared; a static
        // const global without one is zero, as every static starts.
        const bool needsValue = constAt != npos && uniformAt == npos && !externRun && !typedefRun && !inParentheses
            && inFunctionBody(k);
        if (needsValue) {
            const size_t statementEnd = rewriting::nextOutsideGroups(t, end, {";"});
            for (size_t i = end + 1; statementEnd != npos && i < statementEnd; ++i) {
                if (t[i].kind != Token::Ident || !names.declares(i))
                    continue;
                size_t after = i + 1;
                while (isPunct(t, after, "[")) {
                    const size_t close = rewriting::matching(t, after);
                    if (close == npos)
                        break;
                    after = close + 1;
                }
                if (!isPunct(t, after, "="))
                    out.push_back({i, logLine(place(t[i]), "'" + t[i].text + "': a const variable needs an initial value")});
                const size_t next = rewriting::nextOutsideGroups(t, after, {",", ";"});
                if (next == npos || next >= statementEnd)
                    break;
                i = next;
            }
        }
        k = end - 1;
    }
}

// `float4 a[];` with nothing to take the size from.
void implicitArrays(const std::vector<Token>& t, const std::function<TokenPlace(const Token&)>& place, Refusals& out)
{
    for (size_t k = 1; k + 1 < t.size(); ++k) {
        if (!isPunct(t, k, "[") || !isPunct(t, k + 1, "]") || t[k - 1].kind != Token::Ident)
            continue;
        const size_t enclosing = rewriting::enclosingOpening(t, k);
        if (enclosing != npos && isPunct(t, enclosing, "("))
            continue; // a parameter
        size_t after = k + 2;
        while (isPunct(t, after, "[")) {
            const size_t close = rewriting::matching(t, after);
            if (close == npos)
                break;
            after = close + 1;
        }
        if (isPunct(t, after, "=") || isPunct(t, after, ":"))
            continue; // sized by its initializer; a resource array bound to registers
        out.push_back({k - 1, logLine(place(t[k - 1]),
            "'" + t[k - 1].text + "': an array of implicit size needs an initializer to take its size from")});
    }
}

// `uniform` on what a function returns.
void uniformResults(const std::vector<Token>& t, const rewriting::NameTable& names,
    const std::function<TokenPlace(const Token&)>& place, Refusals& out)
{
    for (const rewriting::FunctionSpan& f : names.functionSpans())
        for (size_t k = f.start; k + 1 < f.open && k < t.size(); ++k)
            if (isWord(t, k, "uniform")) {
                out.push_back({k, logLine(place(t[k]), "'" + f.name + "': a function's result cannot be 'uniform'")});
                break;
            }
}

// The words Direct3D's compiler reserves for effects and strings, which no
// declaration may give as a name: `technique` in any case, the others only
// as spelt here (`teChnique10`, `fxGroup` and `vertexshadeR` are names).
bool isReservedWord(const std::string& word)
{
    static const std::set<std::string> reserved = {"technique10", "technique11", "fxgroup", "string", "String",
        "vertexshader", "VertexShader", "pixelshader", "PixelShader"};
    return reserved.count(word) > 0 || rewriting::lowerCase(word) == "technique";
}

// Whether token `k` is the name a typedef gives: `typedef T name;`.
bool typedefAlias(const std::vector<Token>& t, size_t k)
{
    if (k < 2 || !(t[k - 1].kind == Token::Ident || isPunct(t, k - 1, ">")))
        return false;
    size_t start = k - 1;
    while (start > 0 && !isPunct(t, start - 1, ";") && !isPunct(t, start - 1, "{") && !isPunct(t, start - 1, "}"))
        --start;
    return isWord(t, start, "typedef");
}

// A variable, parameter, member, typedef or function named with a reserved word.
void reservedNames(const std::vector<Token>& t, const rewriting::NameTable& names,
    const std::function<TokenPlace(const Token&)>& place, Refusals& out)
{
    std::set<size_t> named;
    for (const rewriting::FunctionSpan& f : names.functionSpans())
        if (f.open > 0 && f.open - 1 < t.size())
            named.insert(f.open - 1);
    for (size_t k = 0; k < t.size(); ++k)
        if (t[k].kind == Token::Ident && isReservedWord(t[k].text)
            && (names.declares(k) || typedefAlias(t, k) || named.count(k)))
            out.push_back({k, logLine(place(t[k]), "X3000: syntax error: unexpected token '" + t[k].text + "'")});
}

// The names the language predefines as types (and reads as such at the
// top level, where a declaration of one is a syntax error).
bool isPredefinedType(const std::string& name)
{
    return rewriting::isNumericTypeName(name) || name == "matrix" || name == "vector" || name == "DWORD";
}

// A global variable or a global typedef named as a predefined type
// (`float4 float;`, `typedef float2 matrix;`). Inside a function such names
// are the program's own from their declaration on, and Direct3D's compiler
// takes them there.
void predefinedNames(const std::vector<Token>& t, const rewriting::NameTable& names,
    const std::function<TokenPlace(const Token&)>& place, Refusals& out)
{
    auto refuse = [&](size_t k) {
        out.push_back({k, logLine(place(t[k]), "X3000: syntax error: unexpected token '" + t[k].text + "'")});
    };
    for (size_t k = 0; k < t.size(); ++k) {
        if (isWord(t, k, "typedef") && names.atTopLevel(k)) {
            const size_t end = rewriting::statementEnd(t, k);
            if (end == npos)
                continue;
            // The aliases: each name before a "," or the ";" (after any array dimensions).
            for (size_t i = k + 2; i <= end && i < t.size(); ++i) {
                if (isPunct(t, i, "{") || isPunct(t, i, "(")) {
                    const size_t close = rewriting::matching(t, i);
                    if (close != npos)
                        i = close;
                    continue;
                }
                if (isPunct(t, i, "<")) { // a template's arguments: `vector<float, 2>`
                    while (i < end && !isPunct(t, i, ">"))
                        ++i;
                    continue;
                }
                if (!isPunct(t, i, ",") && !isPunct(t, i, ";"))
                    continue;
                size_t name = i - 1;
                while (name > k && isPunct(t, name, "]")) {
                    const size_t open = rewriting::opening(t, name);
                    if (open == npos || open == 0)
                        break;
                    name = open - 1;
                }
                if (t[name].kind == Token::Ident && isPredefinedType(t[name].text))
                    refuse(name);
            }
            k = end;
        } else if (t[k].kind == Token::Ident && names.declaresGlobal(k) && isPredefinedType(t[k].text)) {
            refuse(k);
        }
    }
}

// `struct` before a name that is no structure (`struct myfloat a;` of a
// typedef), a structure without a name that declares nothing
// (`struct { float4 a; };`), and a structure's base that names no type.
void structKeywords(const std::vector<Token>& t, const rewriting::NameTable& names,
    const std::function<TokenPlace(const Token&)>& place, Refusals& out)
{
    for (size_t k = 0; k + 2 < t.size(); ++k) {
        if (!isWord(t, k, "struct"))
            continue;
        if (isPunct(t, k + 1, "{")) {
            const size_t close = rewriting::matching(t, k + 1);
            if (close != npos && isPunct(t, close + 1, ";") && !(k > 0 && isWord(t, k - 1, "typedef")))
                out.push_back({k, logLine(place(t[k]), "X3000: syntax error: an unnamed structure must declare a variable")});
            continue;
        }
        if (t[k + 1].kind == Token::Ident && t[k + 2].kind == Token::Ident && names.declaresType(t[k + 1].text)
            && names.resolved(t[k + 1].text) != t[k + 1].text)
            out.push_back({k + 1, logLine(place(t[k + 1]), "X3000: syntax error: '" + t[k + 1].text
                + "' is a typedef, not a structure")});
        // A base that names no type (`struct b : a` with no `a`).
        if (t[k + 1].kind == Token::Ident && isPunct(t, k + 2, ":") && k + 4 < t.size()
            && t[k + 3].kind == Token::Ident && isPunct(t, k + 4, "{") && !names.declaresType(t[k + 3].text)
            && !isPredefinedType(t[k + 3].text) && !rewriting::isObjectTypeName(t[k + 3].text))
            out.push_back({k + 3, logLine(place(t[k + 3]), "X3000: unrecognized identifier '" + t[k + 3].text + "'")});
    }
}

// An `out` or `inout` parameter with a default value: the caller must give
// the variable it writes.
void outputDefaults(const std::vector<Token>& t, const rewriting::NameTable& names,
    const std::function<TokenPlace(const Token&)>& place, Refusals& out)
{
    for (const rewriting::FunctionSpan& f : names.functionSpans()) {
        bool output = false;
        for (size_t k = f.open + 1; k < f.close && k < t.size(); ++k) {
            if (isPunct(t, k, "(") || isPunct(t, k, "[") || isPunct(t, k, "{")) {
                const size_t close = rewriting::matching(t, k);
                if (close == npos || close > f.close)
                    break;
                k = close;
            } else if (isPunct(t, k, ",")) {
                output = false;
            } else if (isWord(t, k, "out") || isWord(t, k, "inout")) {
                output = true;
            } else if (output && isPunct(t, k, "=")) {
                out.push_back({k - 1, logLine(place(t[k - 1]), "X3000: '" + t[k - 1].text
                    + "': output parameters cannot have default values")});
                output = false;
            }
        }
    }
}

// `float4 a[] = {1, 2, 3, 4, 5};`: a flat list of literals whose count is no
// multiple of an element's scalars leaves the last element part-filled, and
// Direct3D's compiler cannot size the array from it.
void implicitArrayCounts(const std::vector<Token>& t, const std::function<TokenPlace(const Token&)>& place,
    Refusals& out)
{
    for (size_t k = 2; k + 4 < t.size(); ++k) {
        if (!isPunct(t, k, "[") || !isPunct(t, k + 1, "]") || !isPunct(t, k + 2, "=") || !isPunct(t, k + 3, "{")
            || t[k - 1].kind != Token::Ident || t[k - 2].kind != Token::Ident)
            continue;
        const size_t components = rewriting::componentCount(t[k - 2].text);
        const size_t close = rewriting::matching(t, k + 3);
        if (components < 2 || close == npos)
            continue;
        size_t values = 0;
        bool literals = true;
        for (size_t i = k + 4; i < close && literals; ++i) {
            if (t[i].kind == Token::Number)
                ++values;
            else
                literals = isPunct(t, i, ",") || isPunct(t, i, "-") || isPunct(t, i, "+");
        }
        if (literals && values > 0 && values % components != 0)
            out.push_back({k - 1, logLine(place(t[k - 1]), "X3000: '" + t[k - 1].text + "': " + std::to_string(values)
                + " values do not fill whole elements of '" + t[k - 2].text + "' (an array of implicit size)")});
    }
}

} // namespace

// An array dimension written as a literal past 65536 (`float a[65537];`; 0 is
// glslang's to refuse):
// of a variable, a parameter, a member, a typedef.
void arrayDimensions(const std::vector<Token>& t, const rewriting::NameTable& names,
    const std::function<TokenPlace(const Token&)>& place, Refusals& out)
{
    for (size_t k = 0; k + 3 < t.size(); ++k) {
        if (t[k].kind != Token::Ident || !isPunct(t, k + 1, "[") || !(names.declares(k) || typedefAlias(t, k)))
            continue;
        for (size_t open = k + 1; isPunct(t, open, "["); open += 3) {
            if (t[open + 1].kind != Token::Number || !isPunct(t, open + 2, "]"))
                break;
            const std::string& text = t[open + 1].text;
            if (text.find_first_of(".eE") != std::string::npos && text.rfind("0x", 0) != 0)
                break; // a float literal: another rule's
            errno = 0;
            const unsigned long long size = std::strtoull(text.c_str(), nullptr, 0);
            if (errno == 0 && size <= 65536)
                continue;
            out.push_back({open + 1, logLine(place(t[open + 1]), "X3059: array dimension must be between 1 and 65536")});
            break;
        }
    }
}

std::string declarationsRefused(const std::vector<Token>& program, const rewriting::NameTable& names,
    const std::map<std::string, bool>& typedefRowMajor, const std::function<TokenPlace(const Token&)>& place)
{
    Refusals found;
    modifierRuns(program, names, typedefRowMajor, place, found);
    implicitArrays(program, place, found);
    uniformResults(program, names, place, found);
    reservedNames(program, names, place, found);
    predefinedNames(program, names, place, found);
    structKeywords(program, names, place, found);
    outputDefaults(program, names, place, found);
    implicitArrayCounts(program, place, found);
    arrayDimensions(program, names, place, found);
    return inProgramOrder(std::move(found));
}

} // namespace d3d11gl
