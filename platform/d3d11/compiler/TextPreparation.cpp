#include "platform/d3d11/compiler/TextPreparation.h"

#include "platform/d3d11/compiler/AggregateFill.h"
#include "platform/d3d11/compiler/ControlFlowRefusals.h"

#include "platform/d3d11/compiler/EmptyDeclarations.h"
#include "platform/d3d11/compiler/RefusalLines.h"
#include "platform/d3d11/compiler/RewriteTokens.h"
#include "platform/d3d11/compiler/SampleCounts.h"
#include "platform/d3d11/compiler/TypeNameCase.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace d3d11gl {

namespace {

using rewriting::Edit;
using rewriting::isPunct;
using rewriting::lowerCase;
using rewriting::Token;

// One stretch of code: the tokens outside directives, or the replacement
// list of one #define with the names of its parameters.
struct Stretch {
    std::vector<Token> tokens;
    std::set<std::string> parameters;
    bool isDefine = false;
};

// The code outside directives first, then each #define's replacement list,
// as the front end's lexer gives them.
std::vector<Stretch> stretchesOf(const std::string& text)
{
    rewriting::Tokens tokens = rewriting::lex(text);
    std::vector<Stretch> out(1);
    out[0].tokens = std::move(tokens.code);
    for (size_t k = 0; k < tokens.defines.size(); ++k)
        out.push_back({std::move(tokens.defines[k]), std::move(tokens.defineParameters[k]), true});
    return out;
}

std::vector<Token> codeOf(const std::string& text) { return rewriting::lex(text).code; }


// Operators that glslang's preprocessor pastes into a longer operator.
bool isPastingOperator(const Token& t)
{
    static const std::set<std::string> operators = {
        "=", "!", "-", "~", "+", "*", "/", "%", "<", ">", "|", "^", "&", "<<", ">>", "&&", "||"};
    return t.kind == Token::Punct && operators.count(t.text) > 0;
}

// A type name of the int family Direct3D's `unsigned` makes uint: int,
// intN, intNxM (N, M from 1 to 4).
bool isIntFamily(const std::string& type)
{
    if (type.compare(0, 3, "int") != 0)
        return false;
    const std::string shape = type.substr(3);
    const auto digit = [&shape](size_t k) { return k < shape.size() && shape[k] >= '1' && shape[k] <= '4'; };
    return shape.empty() || (shape.size() == 1 && digit(0)) || (shape.size() == 3 && digit(0) && shape[1] == 'x' && digit(2));
}

// What a typedef's alias names: the type (an alias before it followed, a
// `vector<int, N>` or `matrix<int, R, C>` written as intN or intRxC; else
// the words written) and whether it is an array.
struct AliasedType {
    std::string type;
    bool array = false;
};

// The typedefs of `t` by alias, each as its last declaration gives it.
std::map<std::string, AliasedType> aliasedTypes(const std::vector<Token>& t)
{
    std::map<std::string, AliasedType> aliases;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind != Token::Ident || t[i].text != "typedef")
            continue;
        size_t at = i + 1;
        while (at < t.size() && t[at].kind == Token::Ident
            && (t[at].text == "const" || t[at].text == "row_major" || t[at].text == "column_major"))
            ++at;
        if (at >= t.size() || t[at].kind != Token::Ident)
            continue;
        AliasedType base{t[at].text, false};
        ++at;
        if (isPunct(t, at, "<")) {
            size_t close = at;
            while (close < t.size() && !isPunct(t, close, ">") && !isPunct(t, close, ";"))
                ++close;
            if (!isPunct(t, close, ">"))
                continue;
            std::string written = base.type;
            for (size_t k = at; k <= close; ++k)
                written += t[k].text;
            const bool intElements = at + 1 < close && t[at + 1].text == "int";
            if (base.type == "vector" && intElements && close == at + 4 && t[at + 3].kind == Token::Number)
                written = "int" + t[at + 3].text;
            else if (base.type == "matrix" && intElements && close == at + 6 && t[at + 3].kind == Token::Number
                && t[at + 5].kind == Token::Number)
                written = "int" + t[at + 3].text + "x" + t[at + 5].text;
            base.type = written;
            at = close + 1;
        } else if (auto earlier = aliases.find(base.type); earlier != aliases.end()) {
            base = earlier->second;
        }
        while (at < t.size() && t[at].kind == Token::Ident) {
            AliasedType alias = base;
            const std::string name = t[at].text;
            ++at;
            while (isPunct(t, at, "[")) {
                alias.array = true;
                at = rewriting::matching(t, at) + 1;
            }
            aliases[name] = alias;
            if (!isPunct(t, at, ","))
                break;
            ++at;
        }
        i = at > i ? at - 1 : i;
    }
    return aliases;
}

class Preparation {
public:
    explicit Preparation(const std::string& text) : text_(text) {}

    // `##` between pieces that make no single token is dropped: the pieces
    // then stand side by side. A piece that is a parameter is unknown here
    // and decides nothing on its own.
    void pastes(const Stretch& s)
    {
        if (!s.isDefine)
            return;
        const std::vector<Token>& t = s.tokens;
        auto isParameter = [&s](const Token& k) { return k.kind == Token::Ident && s.parameters.count(k.text) > 0; };
        for (size_t i = 1; i + 1 < t.size(); ++i) {
            if (!isPunct(t, i, "##"))
                continue;
            const Token& left = t[i - 1];
            const Token& right = t[i + 1];
            bool leftWord = left.kind != Token::Punct && !isParameter(left);
            bool rightWord = right.kind != Token::Punct && !isParameter(right);
            auto breaks = [](const Token& piece, bool otherIsWord) {
                if (piece.kind != Token::Punct)
                    return false;
                // An operator pastes into an operator; next to a word it makes none.
                return !isPastingOperator(piece) || otherIsWord;
            };
            if (breaks(left, rightWord) || breaks(right, leftWord))
                edits_.push_back({t[i].begin, 2, "  "});
        }
    }

    // `unsigned int`, `unsigned int3`, `unsigned int2x2` and `unsigned` alone
    // as Direct3D reads them: uint types. `unsigned` before a typedef's
    // alias of such a type (`typedef int2 Int2; unsigned Int2 v;`) is that
    // type's uint form; before an alias of any other type it is refused
    // (unsignedTypesRefused).
    void unsignedTypes(const std::vector<Token>& t)
    {
        const std::map<std::string, AliasedType> aliases = aliasedTypes(t);
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i].kind != Token::Ident || t[i].text != "unsigned")
                continue;
            std::string intType;
            if (i + 1 < t.size() && t[i + 1].kind == Token::Ident) {
                auto alias = aliases.find(t[i + 1].text);
                if (alias != aliases.end() && !alias->second.array && isIntFamily(alias->second.type))
                    intType = alias->second.type;
                else if (t[i + 1].text.compare(0, 3, "int") == 0
                    && t[i + 1].text.find_first_not_of("1234x", 3) == std::string::npos)
                    intType = t[i + 1].text;
            }
            if (intType.empty()) {
                edits_.push_back({t[i].begin, t[i].end - t[i].begin, "uint    "});
                continue;
            }
            // The span keeps its length and its line breaks.
            const size_t begin = t[i].begin;
            const size_t end = t[i + 1].end;
            std::string replacement = "uint" + intType.substr(3);
            for (size_t k = begin + replacement.size(); k < end; ++k)
                replacement += text_[k] == '\n' ? '\n' : ' ';
            edits_.push_back({begin, end - begin, replacement});
            ++i;
        }
    }

    // The half suffix of a float literal (`0.1h`) goes: half is float in
    // Shader Model 4 and 5, and glslang's half literals take no integer
    // operand (`-2 * 0.1h`).
    //
    // String literals side by side, `"foo" "bar"`, are one string to
    // Direct3D's compiler and a syntax error to glslang: all but the first
    // are blanked. A string's text is read by no shader profile (only an
    // effect reads a string variable or annotation), so the shorter string
    // changes nothing compiled or reflected.
    void literals(const std::vector<Token>& t)
    {
        for (size_t i = 0; i < t.size(); ++i) {
            if (i > 0 && isStringLiteral(t[i]) && isStringLiteral(t[i - 1])) {
                blankTokens(t, i, i);
                continue;
            }
            if (t[i].kind != Token::Number)
                continue;
            const std::string& n = t[i].text;
            const bool hex = n.size() > 1 && (n[1] == 'x' || n[1] == 'X');
            if (!hex && n.size() > 1 && (n.back() == 'h' || n.back() == 'H')
                && n.find_first_of(".eE") != std::string::npos)
                edits_.push_back({t[i].begin, n.size(), n.substr(0, n.size() - 1) + " "});
        }
    }

    // Each declaration is blanked to the end of its block (and the ";"
    // after it); one whose block is never closed is left to glslang's
    // parse, which names it.
    void effectDeclarations(const std::vector<Token>& t)
    {
        static const std::set<std::string> stateObjects = {"rasterizerstate", "depthstencilstate", "blendstate",
            "vertexshader", "pixelshader", "geometryshader", "hullshader", "domainshader", "computeshader"};
        static const std::set<std::string> samplers = {"samplerstate", "samplercomparisonstate", "sampler"};
        constexpr size_t npos = std::string::npos;
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i].kind != Token::Ident || !startsStatement(t, i))
                continue;
            const std::string word = lowerCase(t[i].text);
            if (isEffectBlockKeyword(t, i)) {
                // keyword name <annotations> { ... }
                const size_t open = nextOutside(t, i + 1, {"{", ";"});
                const size_t close = isPunct(t, open, "{") ? rewriting::matching(t, open) : npos;
                if (close == npos)
                    continue;
                i = blankThrough(t, i, close);
            } else if (stateObjects.count(word) && i + 1 < t.size() && t[i + 1].kind == Token::Ident) {
                // type name[n] <annotations> { ... }; or type name = ...;
                // A ")" or "," first: a parameter of that type, which stays.
                const size_t end = nextOutside(t, i + 1, {";", "{", ","});
                if (end == npos || isPunct(t, end, ","))
                    continue;
                const size_t last = isPunct(t, end, "{") ? rewriting::matching(t, end) : end;
                if (last == npos)
                    continue;
                i = blankThrough(t, i, last);
            } else if (samplers.count(word) && i + 1 < t.size() && t[i + 1].kind == Token::Ident) {
                // type name[n] : register(s0) <annotations> { state = value; ... };
                // A ")" or "," first: a parameter, whose function's body stays.
                const size_t at = nextOutside(t, i + 2, {";", "{", "=", ","});
                const size_t close = isPunct(t, at, "{") ? rewriting::matching(t, at) : npos;
                if (close == npos)
                    continue;
                blankTokens(t, at, close);
                i = close;
            }
        }
    }

    // The initializer of a global that holds a shader compile (`float4 f =
    // {1, 2, compile ps_4_0 g(), 4};`, `S s = {..., CompileShader(...)}`)
    // is blanked: Direct3D's compiler takes it and writes no default value
    // for the variable. A static's is left to glslang, which refuses it.
    void compiledInitializers(const std::vector<Token>& t)
    {
        int depth = 0;
        size_t statement = 0;
        for (size_t i = 0; i < t.size(); ++i) {
            if (isPunct(t, i, "{") || isPunct(t, i, "}") || isPunct(t, i, ";")) {
                depth += isPunct(t, i, "{") ? 1 : isPunct(t, i, "}") ? -1 : 0;
                statement = i + 1;
                continue;
            }
            if (depth != 0 || !isPunct(t, i, "="))
                continue;
            const size_t end = rewriting::nextOutsideGroups(t, i + 1, {";", ","});
            if (end == std::string::npos)
                continue;
            bool compiles = false, isStatic = false;
            for (size_t k = i + 1; k < end; ++k)
                compiles = compiles
                    || (t[k].kind == Token::Ident && (t[k].text == "compile" || t[k].text == "CompileShader"));
            for (size_t k = statement; k < i; ++k)
                isStatic = isStatic || (t[k].kind == Token::Ident && t[k].text == "static");
            if (compiles && !isStatic)
                blankTokens(t, i, end - 1);
            i = end - 1;
        }
    }

    // A state block on a variable of a numeric or texture type, `float2 v
    // { {Filter = POINT;}, {Filter = POINT;} };`, which Direct3D's compiler
    // takes and ignores when it compiles a shader profile, is blanked; the
    // declaration stays. Only a block Direct3D's compiler takes is: one
    // followed by `;` or `,`, either empty, a single block of entries for a
    // variable of one component or a texture, or a list of as many blocks
    // as the variable has components; each entry `name = value;` or
    // `name[n] = value;`, its value calling no function and casting to no
    // type other than a numeric one. Any other is left to glslang, which
    // refuses it.
    void stateBlocks(const std::vector<Token>& t)
    {
        for (size_t i = 1; i + 1 < t.size(); ++i) {
            if (t[i].kind != Token::Ident
                || !(isPunct(t, i + 1, "{") || isPunct(t, i + 1, "[") || isPunct(t, i + 1, ":")))
                continue;
            const int components = declaredComponents(t, i);
            if (components == 0)
                continue;
            size_t open = i + 1;
            while (isPunct(t, open, "[")) {
                const size_t close = rewriting::matching(t, open);
                if (close == std::string::npos)
                    break;
                open = close + 1;
            }
            if (isPunct(t, open, ":")) {
                // `: register(c1)`, `: packoffset(c0)` or a semantic.
                size_t k = open + 1;
                if (k < t.size() && t[k].kind == Token::Ident && isPunct(t, k + 1, "("))
                    k = rewriting::matching(t, k + 1);
                open = k == std::string::npos ? k : k + 1;
            }
            if (!isPunct(t, open, "{"))
                continue;
            const size_t close = rewriting::matching(t, open);
            if (close == std::string::npos || !(isPunct(t, close + 1, ";") || isPunct(t, close + 1, ",")))
                continue;
            if (!takenStateBlock(t, open, close, components, components == 1 || isTextureType(t, i)))
                continue;
            blankTokens(t, open, close);
            i = close;
        }
    }

    // A hull stage's [maxtessfactor(n)] is a hint glslang knows no use for
    // and warns about; it goes, as the hint has no counterpart here. So does
    // [numthreads(x, y, z)], a compute stage's group size, which Direct3D's
    // compiler ignores on the stages compiled here and on which glslang 12
    // crashes when its numbers are missing (`[numthreads]`).
    void hints(const std::vector<Token>& t, const rewriting::NameTable& names)
    {
        for (size_t i = 0; i + 2 < t.size(); ++i) {
            if (!isPunct(t, i, "[") || t[i + 1].kind != Token::Ident || !rewriting::opensAttribute(t, i)
                || (lowerCase(t[i + 1].text) != "maxtessfactor" && lowerCase(t[i + 1].text) != "numthreads"))
                continue;
            const size_t close = rewriting::matching(t, i);
            if (close == std::string::npos || hasEmptyArgument(t, i + 2, close)
                || (lowerCase(t[i + 1].text) == "numthreads" && !attributeArgumentError(t, names, i + 2).second.empty()))
                continue; // refused before the parse
            blankTokens(t, i, close);
            i = close;
        }
    }

    // Whether the argument list at `open` (if one is there, before `end`)
    // has an empty argument: `()`, `(1,)`, `(,1)`.
    static bool hasEmptyArgument(const std::vector<Token>& t, size_t open, size_t end)
    {
        if (open >= end || !isPunct(t, open, "("))
            return false;
        for (size_t k = open; k + 1 < end; ++k)
            if ((isPunct(t, k, "(") || isPunct(t, k, ",")) && (isPunct(t, k + 1, ")") || isPunct(t, k + 1, ",")))
                return true;
        return false;
    }

    // The edits given so far, handed over.
    void take(std::vector<Edit>& into)
    {
        into.insert(into.end(), edits_.begin(), edits_.end());
        edits_.clear();
    }

    std::string result() const
    {
        std::vector<Edit> sorted = edits_;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });
        std::string out = text_;
        size_t limit = out.size();
        for (const Edit& e : sorted) {
            if (e.at + e.length > limit)
                continue; // overlaps an edit after it
            out.replace(e.at, e.length, e.text);
            limit = e.at;
        }
        return out;
    }

private:
    // The number of scalar components of a numeric type's name (`float`,
    // `int2`, `half3x4`); 0 for any other name.
    static int numericComponents(const std::string& name)
    {
        static const char* const scalars[] = {"min16float", "min10float", "min16int", "min12int", "min16uint", "float",
            "half", "double", "int", "uint", "dword", "bool"};
        for (const char* scalar : scalars) {
            const size_t n = std::strlen(scalar);
            if (name.compare(0, n, scalar) != 0)
                continue;
            const std::string shape = name.substr(n);
            if (shape.empty())
                return 1;
            if (shape.size() == 1 && shape[0] >= '1' && shape[0] <= '4')
                return shape[0] - '0';
            if (shape.size() == 3 && shape[1] == 'x' && shape[0] >= '1' && shape[0] <= '4' && shape[2] >= '1'
                && shape[2] <= '4')
                return (shape[0] - '0') * (shape[2] - '0');
            return 0;
        }
        return 0;
    }

    static bool isTextureType(const std::vector<Token>& t, size_t name)
    {
        size_t type = name - 1;
        if (isPunct(t, type, ">")) {
            while (type > 0 && !isPunct(t, type, "<"))
                --type;
            --type;
        }
        return type < t.size() && t[type].kind == Token::Ident && t[type].text.compare(0, 7, "Texture") == 0;
    }

    // The components of the variable that token `name` declares when it
    // stands after a numeric or texture type (a texture counts one) at the
    // start of a declaration, times its array sizes; 0 where it is no such
    // declaration or an array size is no number.
    static int declaredComponents(const std::vector<Token>& t, size_t name)
    {
        int components = 0;
        size_t type = name - 1;
        if (isTextureType(t, name)) {
            components = 1;
            while (!(t[type].kind == Token::Ident && t[type].text.compare(0, 7, "Texture") == 0))
                --type;
        } else if (isPunct(t, type, "}")) {
            // A structure defined in the declaration, `struct { int a; } s`:
            // one block of entries, as for one component.
            for (int depth = 0; type > 0; --type) {
                depth += isPunct(t, type, "}") ? 1 : isPunct(t, type, "{") ? -1 : 0;
                if (depth == 0)
                    break;
            }
            if (type > 0 && t[type - 1].kind == Token::Ident && t[type - 1].text != "struct")
                --type;
            if (type == 0 || t[type - 1].text != "struct")
                return 0;
            components = 1;
            --type;
        } else if (t[type].kind == Token::Ident) {
            components = numericComponents(t[type].text);
        }
        if (components == 0)
            return 0;
        // Only modifiers may stand before the type, from the statement's start.
        static const std::set<std::string> modifiers = {"static", "uniform", "const", "extern", "row_major",
            "column_major", "volatile", "shared", "groupshared", "precise"};
        size_t k = type;
        while (k > 0 && t[k - 1].kind == Token::Ident && modifiers.count(t[k - 1].text))
            --k;
        if (k > 0 && !isPunct(t, k - 1, ";") && !isPunct(t, k - 1, "{") && !isPunct(t, k - 1, "}"))
            return 0;
        for (size_t open = name + 1; isPunct(t, open, "["); open += 3) {
            if (open + 2 >= t.size() || t[open + 1].kind != Token::Number || !isPunct(t, open + 2, "]"))
                return 0;
            const int size = std::atoi(t[open + 1].text.c_str());
            if (size <= 0 || size > 4096)
                return 0;
            components *= size;
        }
        return components;
    }

    // Whether the block [open, close] is one Direct3D's compiler takes (see
    // stateBlocks): a list of `components` blocks, or a single block of
    // entries where `single` allows it.
    static bool takenStateBlock(const std::vector<Token>& t, size_t open, size_t close, int components, bool single)
    {
        if (close == open + 1)
            return true;
        if (!isPunct(t, open + 1, "{"))
            return single && takenEntries(t, open + 1, close);
        int blocks = 0;
        for (size_t k = open + 1; k < close;) {
            const size_t end = isPunct(t, k, "{") ? rewriting::matching(t, k) : std::string::npos;
            if (end == std::string::npos || end >= close || !takenEntries(t, k + 1, end))
                return false;
            ++blocks;
            k = end + 1;
            if (k < close && (!isPunct(t, k, ",") || k + 1 == close))
                return false;
            k += k < close ? 1 : 0;
        }
        return blocks == components;
    }

    // Whether tokens [from, to) are entries `name = value;` or `name[n] = value;`.
    static bool takenEntries(const std::vector<Token>& t, size_t from, size_t to)
    {
        for (size_t k = from; k < to;) {
            if (t[k].kind != Token::Ident)
                return false;
            ++k;
            if (isPunct(t, k, "[")) {
                if (k + 2 >= to || t[k + 1].kind != Token::Number || !isPunct(t, k + 2, "]"))
                    return false;
                k += 3;
            }
            if (!isPunct(t, k, "="))
                return false;
            size_t end = k + 1;
            while (end < to && !isPunct(t, end, ";"))
                ++end;
            if (end == to || end == k + 1)
                return false;
            for (size_t v = k + 1; v < end; ++v) {
                if (isPunct(t, v, "{") || isPunct(t, v, "}"))
                    return false;
                // A call or a cast only of a numeric type.
                const bool call = t[v].kind == Token::Ident && isPunct(t, v + 1, "(");
                const bool cast = isPunct(t, v, "(") && v + 2 < end && t[v + 1].kind == Token::Ident
                    && isPunct(t, v + 2, ")");
                if ((call && numericComponents(t[v].text) == 0) || (cast && numericComponents(t[v + 1].text) == 0))
                    return false;
            }
            k = end + 1;
        }
        return true;
    }

    static bool isStringLiteral(const Token& k)
    {
        return k.kind == Token::Punct && !k.text.empty() && k.text[0] == '"';
    }

    // `technique` (in any case), `technique10`, `technique11` or `fxgroup`
    // (only so spelt; `teChnique10` is a name) where it begins a block, not
    // where a type stands before it and it is a name declared, which the
    // declaration refusals report.
    static bool isEffectBlockKeyword(const std::vector<Token>& t, size_t i)
    {
        const std::string& word = t[i].text;
        if (lowerCase(word) != "technique" && word != "technique10" && word != "technique11" && word != "fxgroup")
            return false;
        return i == 0 || !(t[i - 1].kind == Token::Ident || isPunct(t, i - 1, ">"));
    }

    // These words are reserved: anywhere but after a member access or inside
    // an argument list they begin a declaration (a macro call without a `;`
    // may stand before them).
    static bool startsStatement(const std::vector<Token>& t, size_t i)
    {
        return i == 0 || !(isPunct(t, i - 1, ".") || isPunct(t, i - 1, "(") || isPunct(t, i - 1, ","));
    }

    // The first of `stops` from `from` on outside every group, with
    // annotations (`< ... >`) skipped whole; npos when a bracket closes
    // around first or the tokens end.
    static size_t nextOutside(const std::vector<Token>& t, size_t from, std::initializer_list<const char*> stops)
    {
        for (size_t k = from; k < t.size(); ++k) {
            for (const char* stop : stops)
                if (isPunct(t, k, stop))
                    return k;
            if (isPunct(t, k, "<"))
                k = rewriting::angleClosing(t, k);
            else if (isPunct(t, k, "(") || isPunct(t, k, "[") || isPunct(t, k, "{"))
                k = rewriting::matching(t, k);
            else if (isPunct(t, k, ")") || isPunct(t, k, "]") || isPunct(t, k, "}"))
                return std::string::npos;
            if (k == std::string::npos)
                return k;
        }
        return std::string::npos;
    }

    // Blanks tokens first..last and the ";" after them; returns the last blanked.
    size_t blankThrough(const std::vector<Token>& t, size_t first, size_t last)
    {
        if (isPunct(t, last + 1, ";"))
            ++last;
        blankTokens(t, first, last);
        return last;
    }

    // Blanks tokens first..last (as far as they go); what lies between them,
    // line breaks and directive lines, stays.
    void blankTokens(const std::vector<Token>& t, size_t first, size_t last)
    {
        for (size_t k = first; k <= last && k < t.size(); ++k)
            edits_.push_back({t[k].begin, t[k].end - t[k].begin, std::string(t[k].end - t[k].begin, ' ')});
    }

    const std::string& text_;
    std::vector<Edit> edits_;
};

} // namespace

namespace {

// `text` with each `\` of the file name of an `#include` line made `/`:
// Windows builds write `#include "..\Common\Common.hlsl"`, which glslang's
// preprocessor refuses as a string of unknown escapes (`\C`). The include
// handler takes `/` for the folder separator.
std::string withForwardSlashIncludes(std::string text)
{
    for (size_t line = 0; line < text.size();) {
        size_t end = text.find('\n', line);
        end = end == std::string::npos ? text.size() : end;
        size_t at = text.find_first_not_of(" \t", line);
        if (at < end && text[at] == '#') {
            at = text.find_first_not_of(" \t", at + 1);
            if (at < end && text.compare(at, 7, "include") == 0) {
                const size_t open = text.find_first_not_of(" \t", at + 7);
                if (open < end && (text[open] == '"' || text[open] == '<')) {
                    const size_t close = text.find(text[open] == '"' ? '"' : '>', open + 1);
                    for (size_t k = open + 1; k < std::min(close, end); ++k)
                        if (text[k] == '\\')
                            text[k] = '/';
                }
            }
        }
        line = end + 1;
    }
    return text;
}

} // namespace

namespace {

// `text` with each infinity literal of Direct3D's spelling, `1.#INF` (any
// digits before the point, zeros after INF), made `1e999`, which overflows
// to the same infinity, padded to the same length. glslang's preprocessor
// would take the `#` for an operator of its own and drop it.
std::string withInfinityLiterals(std::string text)
{
    for (size_t at = text.find(".#INF"); at != std::string::npos; at = text.find(".#INF", at + 1)) {
        size_t begin = at;
        while (begin > 0 && std::isdigit(static_cast<unsigned char>(text[begin - 1])))
            --begin;
        const bool partOfAName
            = begin > 0 && (std::isalpha(static_cast<unsigned char>(text[begin - 1])) || text[begin - 1] == '_');
        if (begin == at || partOfAName)
            continue;
        size_t end = at + 5;
        while (end < text.size() && text[end] == '0')
            ++end;
        if (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
            continue;
        if (end - begin < 5)
            continue;
        text.replace(begin, end - begin, "1e999" + std::string(end - begin - 5, ' '));
    }
    return text;
}

} // namespace

namespace {

// `text` with each escape sequence of its string literals (in code and in
// #define replacement lists) made two blanks. glslang's preprocessor reads
// only some escapes and ends a string at `\n`; Direct3D's compiler reads
// any, keeping the character of one it does not know (`\s` is `s`). No
// shader profile reads a string's text (only an effect does), so the
// string need only keep its extent, and `\"` no longer ends it.
std::string withoutStringEscapes(std::string text)
{
    const rewriting::Tokens tokens = rewriting::lex(text);
    auto blankEscapes = [&text](const Token& k) {
        if (k.kind != Token::Punct || k.text.size() < 2 || k.text[0] != '"')
            return;
        for (size_t at = k.begin + 1; at + 1 < k.end; ++at)
            if (text[at] == '\\' && text[at + 1] != '\n' && text[at + 1] != '\r') {
                text[at] = ' ';
                text[++at] = ' ';
            }
    };
    for (const Token& k : tokens.code)
        blankEscapes(k);
    for (const std::vector<Token>& define : tokens.defines)
        for (const Token& k : define)
            blankEscapes(k);
    return text;
}

} // namespace

std::string prepareForGlslang(const std::string& original)
{
    std::string text = original.find('\\') == std::string::npos
        ? original
        : withoutStringEscapes(withForwardSlashIncludes(original));
    if (text.find(".#INF") != std::string::npos)
        text = withInfinityLiterals(std::move(text));
    // Cheap way out for the many files that need nothing more.
    if (text.find("##") == std::string::npos)
        return text;
    std::vector<Stretch> stretches = stretchesOf(text);
    Preparation preparation(text);
    for (const Stretch& s : stretches)
        preparation.pastes(s);
    return preparation.result();
}

namespace {

// A row of the program's preparation: what it reads besides the program's
// code tokens, what it changes, and the edits it gives (each replaces whole
// tokens by one token or by blanks, keeping the lines).
struct PreparationRow {
    const char* name;
    const char* needs;
    const char* gives;
    std::function<void(const std::vector<Token>&, const rewriting::NameTable&, std::vector<Edit>&)> edits;
};

} // namespace

namespace {

// `struct S v` declares v of the structure S, as `S v` does; glslang 12
// takes the keyword only before a parameter and miscounts an initializer
// list after it. The keyword goes where S is a structure the program
// declares and a name follows it; `struct S s;` of an S never declared, or
// of a typedef's name, stays, which is refused as Direct3D's compiler
// refuses it.
void structKeywordEdits(const std::vector<Token>& t, const rewriting::NameTable& names, std::vector<Edit>& edits)
{
    for (size_t i = 0; i + 2 < t.size(); ++i)
        if (t[i].kind == Token::Ident && t[i].text == "struct" && t[i + 1].kind == Token::Ident
            && t[i + 2].kind == Token::Ident && names.declaresType(t[i + 1].text)
            && names.resolved(t[i + 1].text) == t[i + 1].text)
            edits.push_back({t[i].begin, t[i].end - t[i].begin, std::string(t[i].end - t[i].begin, ' ')});
}

// `export` before a function's declaration marks it for linking into a
// library; a shader profile has nothing to link, and Direct3D's compiler
// takes the word and ignores it. glslang 12 does not know it: it goes where
// it begins a declaration (`export float4 main() ...`). Likewise `single`
// before `cbuffer` or `tbuffer` keeps an effect's buffer from being shared
// between effects; it is no keyword (a variable may be named `single`), and
// a shader profile ignores it, unless the program names a type `single`.
void exportKeywordEdits(const std::vector<Token>& t, const rewriting::NameTable& names, std::vector<Edit>& edits)
{
    for (size_t i = 0; i + 2 < t.size(); ++i) {
        const bool startsDeclaration = i == 0 || isPunct(t, i - 1, ";") || isPunct(t, i - 1, "}");
        if (!startsDeclaration || t[i].kind != Token::Ident || t[i + 1].kind != Token::Ident
            || t[i + 2].kind != Token::Ident)
            continue;
        const bool exported = t[i].text == "export";
        const bool single = t[i].text == "single" && (t[i + 1].text == "cbuffer" || t[i + 1].text == "tbuffer")
            && !names.declaresType("single");
        if (exported || single)
            edits.push_back({t[i].begin, t[i].end - t[i].begin, std::string(t[i].end - t[i].begin, ' ')});
    }
}

} // namespace

std::string unsignedTypesRefused(
    const std::vector<Token>& t, const std::function<TokenPlace(const Token&)>& place)
{
    const std::map<std::string, AliasedType> aliases = aliasedTypes(t);
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i].kind != Token::Ident || t[i].text != "unsigned" || t[i + 1].kind != Token::Ident)
            continue;
        auto alias = aliases.find(t[i + 1].text);
        if (alias == aliases.end() || (!alias->second.array && isIntFamily(alias->second.type)))
            continue;
        const std::string aliased = alias->second.type + (alias->second.array ? " array" : "");
        return logLine(place(t[i]), "X3000: 'unsigned' cannot modify '" + t[i + 1].text + "', a typedef of "
            + aliased + ": only int scalar, vector and matrix types have an unsigned form");
    }
    return std::string();
}

PreparedProgram prepareProgram(const std::string& program)
{
    const std::vector<Token> t = rewriting::lex(program).code;
    const rewriting::NameTable names(t);
    bool ordered = false;
    auto preparation = [&program](void (Preparation::*step)(const std::vector<Token>&)) {
        return [&program, step](const std::vector<Token>& c, const rewriting::NameTable&, std::vector<Edit>& e) {
            Preparation p(program);
            (p.*step)(c);
            p.take(e);
        };
    };
    // In this order; a token an earlier row changed is left to it.
    const PreparationRow rows[] = {
        {"EffectDeclarations", "", "techniques, groups, state objects, shader variables and sampler state blocks "
            "blanked", preparation(&Preparation::effectDeclarations)},
        {"CompiledInitializers", "", "initializers of globals that hold a shader compile blanked",
            preparation(&Preparation::compiledInitializers)},
        {"StateBlocks", "", "state blocks of numeric and texture variables blanked",
            preparation(&Preparation::stateBlocks)},
        {"Hints", "table of names", "[maxtessfactor(n)] and [numthreads(...)] blanked",
            [&program](const std::vector<Token>& c, const rewriting::NameTable& n, std::vector<Edit>& e) {
                Preparation p(program);
                p.hints(c, n);
                p.take(e);
            }},
        {"StructKeywords", "table of names", "`struct` before the name of a structure a declaration is of blanked",
            [](const std::vector<Token>& c, const rewriting::NameTable& n, std::vector<Edit>& e) {
                structKeywordEdits(c, n, e);
            }},
        {"ExportKeywords", "table of names", "`export` before a declaration, `single` before a buffer blanked",
            [](const std::vector<Token>& c, const rewriting::NameTable& n, std::vector<Edit>& e) {
                exportKeywordEdits(c, n, e);
            }},
        {"UnsignedTypes", "", "`unsigned int`, `unsigned intN`, `unsigned` as uint types",
            preparation(&Preparation::unsignedTypes)},
        {"Literals", "", "half literals without their suffix, strings side by side as the first",
            preparation(&Preparation::literals)},
        {"LocalTypedefNames", "", "typedefs inside functions named as numeric types given stand-in names",
            [](const std::vector<Token>& c, const rewriting::NameTable&, std::vector<Edit>& e) {
                localTypedefNameEdits(c, e);
            }},
        {"EffectTextures", "table of names", "global declarations of the effect type `texture` blanked",
            [](const std::vector<Token>& c, const rewriting::NameTable& n, std::vector<Edit>& e) {
                effectTextureEdits(c, n, e);
            }},
        {"TypeNameCase", "table of names", "`matrix`, `vector` and texture types of another case respelt",
            [](const std::vector<Token>& c, const rewriting::NameTable& n, std::vector<Edit>& e) {
                typeNameCaseEdits(c, n, e);
            }},
        {"RasterizerOrdered", "table of names", "rasterizer-ordered resource types as their read-write forms",
            [&ordered](const std::vector<Token>& c, const rewriting::NameTable& n, std::vector<Edit>& e) {
                const size_t before = e.size();
                rasterizerOrderedEdits(c, n, e);
                ordered = ordered || e.size() > before;
            }},
        {"KeywordNames", "", "`precise` written as a name given its stand-in",
            [](const std::vector<Token>& c, const rewriting::NameTable&, std::vector<Edit>& e) {
                keywordNameEdits(c, e);
            }},
        {"SampleCounts", "table of names", "constant expressions of multisample textures' sample counts as their values",
            [](const std::vector<Token>& c, const rewriting::NameTable& n, std::vector<Edit>& e) {
                sampleCountEdits(c, n, e);
            }},
    };
    // The tokens an edit covers: those that begin inside it; it must begin
    // and end with them.
    std::vector<bool> claimed(t.size(), false);
    std::vector<Edit> edits;
    for (const PreparationRow& row : rows) {
        std::vector<Edit> given;
        row.edits(t, names, given);
        for (Edit& e : given) {
            const size_t first = size_t(
                std::lower_bound(t.begin(), t.end(), e.at, [](const Token& k, size_t o) { return k.begin < o; })
                - t.begin());
            size_t last = first;
            bool free = first < t.size() && t[first].begin == e.at;
            for (; free && last < t.size() && t[last].begin < e.at + e.length; ++last)
                free = !claimed[last];
            if (!free || last == first || t[last - 1].end != e.at + e.length)
                continue;
            for (size_t k = first; k < last; ++k)
                claimed[k] = true;
            edits.push_back(std::move(e));
        }
    }
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
    // The text and its tokens with the edits made: the program is lexed once.
    PreparedProgram out;
    out.rasterizerOrdered = ordered;
    out.text.reserve(program.size());
    size_t k = 0, from = 0;
    // Tokens before `offset` keep their text, moved by what changed before them.
    auto keepBefore = [&](size_t offset) {
        for (; k < t.size() && t[k].begin < offset; ++k) {
            Token kept = t[k];
            kept.begin = kept.begin - from + out.text.size();
            kept.end = kept.end - from + out.text.size();
            out.tokens.push_back(std::move(kept));
        }
    };
    for (const Edit& e : edits) {
        keepBefore(e.at);
        out.text.append(program, from, e.at - from);
        const int line = t[k].line;
        while (k < t.size() && t[k].begin < e.at + e.length)
            ++k;
        const std::string word = e.text.substr(0, e.text.find_first_of(" \t\n"));
        const bool number = !word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '.');
        if (!word.empty())
            out.tokens.push_back({number ? Token::Number : Token::Ident, word, out.text.size(),
                out.text.size() + word.size(), line});
        out.text += e.text;
        from = e.at + e.length;
    }
    keepBefore(std::string::npos);
    out.text.append(program, from, std::string::npos);
    return out;
}

bool findEmptyMemberDeclaration(const std::string& infoLog, TextPosition& at)
{
    static const std::string marker = ": 'member type' : Expected";
    std::istringstream in(infoLog);
    std::string line;
    std::string file;
    std::string number;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t end = line.find(marker);
        if (file.empty() && line.rfind("ERROR: ", 0) == 0 && end != std::string::npos) {
            // "ERROR: name:line: 'member type' : Expected"
            size_t colon = line.rfind(':', end - 1);
            if (colon == std::string::npos || colon < 7)
                continue;
            number = line.substr(colon + 1, end - colon - 1);
            if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
                continue;
            file = line.substr(7, colon - 7);
            continue;
        }
        // "name(line): error at column N, HLSL parsing failed.", the name
        // possibly given twice as "name: name(line)".
        const std::string columnMarker = "(" + number + "): error at column ";
        size_t found = file.empty() ? std::string::npos : line.find(columnMarker);
        if (found == std::string::npos || line.compare(found - std::min(found, file.size()), file.size(), file) != 0
            || found < file.size())
            continue;
        // A column of 0: the line alone is known.
        int column = std::max(0, std::atoi(line.c_str() + found + columnMarker.size()));
        at = {file, std::atoi(number.c_str()), column};
        return true;
    }
    // glslang gives the column of a stop in an included file under the name
    // of the file that includes it, and as 0: the line alone is known.
    if (!file.empty()) {
        at = {file, std::atoi(number.c_str()), 0};
        return true;
    }
    return false;
}

namespace {

std::string unquoted(const std::string& s)
{
    return s.size() >= 2 && s.front() == '"' && s.back() == '"' ? s.substr(1, s.size() - 2) : s;
}

} // namespace

std::set<std::string> unreachableStreamFunctions(const std::string& preprocessed, const std::string& entry)
{
    if (preprocessed.find("Stream") == std::string::npos)
        return {};
    const std::vector<Token> t = codeOf(preprocessed);
    return unreachableStreamFunctions(t, rewriting::NameTable(t), entry);
}

std::set<std::string> reachedFunctions(
    const std::vector<Token>& t, const rewriting::NameTable& table, const std::string& entry)
{
    const std::vector<rewriting::FunctionSpan>& functions = table.functionSpans();
    std::set<std::string> names;
    for (const rewriting::FunctionSpan& f : functions)
        names.insert(f.name);
    // What each function's body names, and what is named outside every
    // function (a patch-constant function's name in an attribute, say).
    std::map<std::string, std::set<std::string>> calls;
    std::set<std::string> reached = {entry};
    std::vector<bool> inFunction(t.size(), false);
    for (const rewriting::FunctionSpan& f : functions) {
        for (size_t k = f.start; k <= f.end && k < t.size(); ++k)
            inFunction[k] = true;
        for (size_t k = f.start; k <= f.end && k < t.size(); ++k)
            if (k != f.open - 1 && (t[k].kind == Token::Ident || t[k].text.front() == '"'))
                calls[f.name].insert(unquoted(t[k].text));
    }
    for (size_t k = 0; k < t.size(); ++k)
        if (!inFunction[k] && (t[k].kind == Token::Ident || t[k].text.front() == '"'))
            reached.insert(unquoted(t[k].text));
    for (std::vector<std::string> pending(reached.begin(), reached.end()); !pending.empty();) {
        std::string name = pending.back();
        pending.pop_back();
        for (const std::string& callee : calls[name])
            if (names.count(callee) && reached.insert(callee).second)
                pending.push_back(callee);
    }
    std::set<std::string> out;
    for (const std::string& name : reached)
        if (names.count(name))
            out.insert(name);
    return out;
}

std::set<std::string> unreachableStreamFunctions(
    const std::vector<Token>& t, const rewriting::NameTable& table, const std::string& entry)
{
    static const std::set<std::string> streams = {"PointStream", "LineStream", "TriangleStream"};
    std::set<std::string> withStreams;
    for (const rewriting::FunctionSpan& f : table.functionSpans())
        for (size_t k = f.open; k < f.close; ++k)
            if (t[k].kind == Token::Ident && streams.count(t[k].text))
                withStreams.insert(f.name);
    withStreams.erase(entry);
    if (withStreams.empty())
        return {};
    const std::set<std::string> reached = reachedFunctions(t, table, entry);
    std::set<std::string> out;
    for (const std::string& name : withStreams)
        if (!reached.count(name))
            out.insert(name);
    return out;
}

std::vector<size_t> functionTokens(
    const std::vector<Token>& t, const rewriting::NameTable& table, const std::set<std::string>& names)
{
    std::vector<size_t> out;
    if (names.empty())
        return out;
    for (const rewriting::FunctionSpan& f : table.functionSpans()) {
        if (!names.count(f.name))
            continue;
        for (size_t k = f.start; k <= f.end && k < t.size(); ++k)
            out.push_back(k);
    }
    return out;
}

namespace {
std::optional<size_t> componentsOf(const std::string& declared, const rewriting::NameTable& names, int depth = 0);
} // namespace

std::vector<size_t> bufferMemberInitializerTokens(const std::vector<Token>& t, const rewriting::NameTable& table)
{
    std::vector<size_t> out;
    for (const rewriting::GlobalInitializer& g : table.initializers()) {
        if (g.isStatic || g.name >= t.size())
            continue;
        // A global outside a buffer is a member of $Globals when it is
        // neither const nor shared by a thread group and holds numbers only;
        // the list of an array of no given size gives its size, and stays.
        bool member = g.inBuffer;
        if (!member) {
            member = true;
            for (size_t k = g.statement; k < g.name; ++k)
                if (t[k].kind == Token::Ident && (t[k].text == "const" || t[k].text == "groupshared"))
                    member = false;
            const rewriting::DeclaredName* declared = table.variable(t[g.name].text, g.name);
            member = member && declared && componentsOf(declared->type, table).has_value()
                && std::none_of(declared->dims.begin(), declared->dims.end(), [](int d) { return d <= 0; });
            // A value followed by anything else (`= 1 {}`) is left to the
            // parser's refusal.
            for (size_t k = g.assign + 1; member && k < g.end && k < t.size(); ++k)
                if (isPunct(t, k, "{") && !(k == g.assign + 1 && rewriting::matching(t, k) + 1 == g.end))
                    member = false;
        }
        if (member)
            for (size_t k = g.assign; k < g.end && k < t.size(); ++k)
                out.push_back(k);
    }
    return out;
}

namespace {

// The 32-bit components of a value of `type` (a scalar, vector or matrix of
// numbers, a structure of them, arrays of them); nothing for a type that
// holds anything else (an object) or is not known.
std::optional<size_t> componentsOf(const std::string& declared, const rewriting::NameTable& names, int depth)
{
    const std::string type = names.resolved(declared);
    if (rewriting::isNumericTypeName(type)) {
        const bool doubles = type.rfind("double", 0) == 0;
        std::string shape = type.substr(type.find_first_of("1234") == std::string::npos ? type.size()
                                                                                        : type.find_first_of("1234"));
        size_t count = 1;
        if (shape.size() == 1)
            count = size_t(shape[0] - '0');
        else if (shape.size() == 3)
            count = size_t(shape[0] - '0') * size_t(shape[2] - '0');
        return count * (doubles ? 2 : 1);
    }
    if (depth > 8 || !names.declaresType(type))
        return std::nullopt;
    for (const auto& [name, members] : names.plainStructures()) {
        if (name != type)
            continue;
        size_t total = 0;
        for (const rewriting::StructureMember& m : members) {
            auto each = componentsOf(m.declared.type, names, depth + 1);
            if (!each)
                return std::nullopt;
            size_t elements = 1;
            for (int d : m.declared.dims) {
                if (d <= 0)
                    return std::nullopt;
                elements *= size_t(d);
            }
            total += *each * elements;
        }
        return total;
    }
    return std::nullopt;
}

} // namespace

std::vector<size_t> unusedTypedResourceTokens(const std::vector<Token>& t, const rewriting::NameTable& names)
{
    static const std::set<std::string> typed = {"Buffer", "RWBuffer", "Texture1D", "Texture1DArray", "Texture2D",
        "Texture2DArray", "Texture3D", "TextureCube", "TextureCubeArray", "RWTexture1D", "RWTexture1DArray",
        "RWTexture2D", "RWTexture2DArray", "RWTexture3D"};
    std::vector<size_t> out;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i].kind != Token::Ident || !typed.count(t[i].text) || !names.atTopLevel(i)
            || !rewriting::isPunct(t, i + 1, "<") || (i > 0 && !rewriting::isPunct(t, i - 1, ";")
                && !rewriting::isPunct(t, i - 1, "}")))
            continue;
        const size_t close = rewriting::angleClosing(t, i + 1);
        if (close == std::string::npos || close + 2 >= t.size() || t[close + 1].kind != Token::Ident
            || !names.declaresGlobal(close + 1))
            continue;
        // The element: a type name, `struct` and a structure's name.
        size_t first = i + 2;
        if (first + 1 < close && t[first].text == "struct")
            ++first;
        if (first + 1 != close || t[first].kind != Token::Ident)
            continue;
        const std::string element = names.resolved(t[first].text);
        // Those glslang cannot hold: doubles, matrices, structures.
        const bool matrix = rewriting::isNumericTypeName(element) && element.size() > 3
            && element[element.size() - 2] == 'x';
        const bool unusual = element.rfind("double", 0) == 0 || matrix || names.declaresType(element);
        auto components = componentsOf(element, names);
        if (!unusual || !components || *components == 0 || *components > 4)
            continue;
        // One declarator, with at most a register, and named nowhere else.
        size_t end = close + 2;
        if (rewriting::isPunct(t, end, ":") && end + 2 < t.size() && t[end + 1].text == "register"
            && rewriting::isPunct(t, end + 2, "("))
            end = rewriting::matching(t, end + 2) + 1;
        if (end == 0 || end >= t.size() || !rewriting::isPunct(t, end, ";"))
            continue;
        const std::string& name = t[close + 1].text;
        // A register's name (`register(u2)`) names no variable.
        auto inRegister = [&](size_t k) {
            const size_t open = rewriting::enclosingOpening(t, k);
            return open != std::string::npos && open > 0 && rewriting::isPunct(t, open, "(")
                && (t[open - 1].text == "register" || t[open - 1].text == "packoffset");
        };
        bool named = false;
        for (size_t k = 0; k < t.size() && !named; ++k)
            named = k != close + 1 && t[k].kind == Token::Ident && t[k].text == name && !inRegister(k);
        if (named)
            continue;
        for (size_t k = i; k <= end; ++k)
            out.push_back(k);
        i = end;
    }
    return out;
}

std::vector<size_t> nullObjectInitializerTokens(const std::vector<Token>& t, const rewriting::NameTable& table)
{
    std::vector<size_t> out;
    for (const rewriting::GlobalInitializer& g : table.initializers()) {
        if (g.isStatic || g.name >= t.size() || g.end != g.assign + 2 || g.end > t.size()
            || t[g.assign + 1].text != "NULL")
            continue;
        const rewriting::DeclaredName* declared = table.variable(t[g.name].text, g.name + 1);
        if (!declared)
            continue;
        std::string type = table.resolved(declared->type);
        type = type.substr(0, type.find_first_of("< "));
        if (rewriting::isObjectTypeName(type) || type.rfind("RasterizerOrdered", 0) == 0
            || type == "AppendStructuredBuffer" || type == "ConsumeStructuredBuffer")
            for (size_t k = g.assign; k < g.end; ++k)
                out.push_back(k);
    }
    return out;
}

std::vector<Edit> leftOutEdits(const std::string& text, const std::vector<Token>& t, const rewriting::NameTable& names,
    const std::set<std::string>& functions)
{
    std::vector<size_t> blanked = functionTokens(t, names, functions);
    for (size_t k : bufferMemberInitializerTokens(t, names))
        blanked.push_back(k);
    for (size_t k : unusedTypedResourceTokens(t, names))
        blanked.push_back(k);
    for (size_t k : nullObjectInitializerTokens(t, names))
        blanked.push_back(k);
    std::sort(blanked.begin(), blanked.end());
    blanked.erase(std::unique(blanked.begin(), blanked.end()), blanked.end());
    std::vector<Edit> edits;
    for (size_t k : blanked)
        edits.push_back(rewriting::blankEdit(text, t[k].begin, t[k].end));
    return edits;
}

std::vector<rewriting::Edit> emptyDeclarationEdits(const std::string& text, const std::vector<Token>& t,
    const rewriting::NameTable& names, const std::string& file, const std::vector<TextPosition>& positions)
{
    std::vector<rewriting::Edit> edits;
    std::set<size_t> blanked;
    auto blank = [&](size_t at) {
        if (blanked.insert(at).second)
            edits.push_back({at, 1, " "});
    };
    for (const TextPosition& p : positions) {
        if (p.file != file)
            continue;
        if (p.column == 0) { // the line is known, not the column
            for (size_t semicolon : emptyMemberDeclarationsOnLine(t, names, p.line))
                blank(semicolon);
            continue;
        }
        size_t start = 0;
        for (int n = 1; n < p.line && start != std::string::npos; ++n) {
            start = text.find('\n', start);
            if (start != std::string::npos)
                ++start;
        }
        if (start == std::string::npos)
            continue;
        size_t at = start + size_t(p.column) - 1;
        size_t lineEnd = text.find('\n', start);
        if (at < text.size() && (lineEnd == std::string::npos || at < lineEnd) && text[at] == ';')
            blank(at);
    }
    return edits;
}

} // namespace d3d11gl
