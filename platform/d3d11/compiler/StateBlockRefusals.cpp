#include "platform/d3d11/compiler/StateBlockRefusals.h"

#include "platform/d3d11/compiler/IntrinsicNames.h"
#include "platform/d3d11/compiler/RefusalLines.h"
#include "platform/d3d11/compiler/StringHelpers.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

namespace d3d11gl {

namespace {

using rewriting::Token;
using rewriting::isPunct;
using rewriting::lowerCase;

// A parameter of a function as a state block's calls and compiles see it.
struct EffectFunctionParameter {
    bool uniform = false;
    bool hasDefault = false;
    std::string array; // "float[2]" for an array parameter, else empty
};

// The state functions of a block or a pass, with the fewest and the most
// arguments each takes; null for another name. The names are
// case-sensitive.
const std::pair<size_t, size_t>* stateFunction(const std::string& name)
{
    static const std::map<std::string, std::pair<size_t, size_t>> functions = {{"SetBlendState", {3, 3}},
        {"SetDepthStencilState", {2, 2}}, {"SetRasterizerState", {1, 1}}, {"SetVertexShader", {1, 1}},
        {"SetDomainShader", {1, 1}}, {"SetHullShader", {1, 1}}, {"SetGeometryShader", {1, 1}},
        {"SetPixelShader", {1, 1}}, {"SetComputeShader", {1, 1}}, {"OMSetRenderTargets", {2, 9}}};
    auto found = functions.find(name);
    return found == functions.end() ? nullptr : &found->second;
}

// The profiles a shader variable can be compiled for.
bool isCompileProfile(const std::string& name)
{
    static const std::set<std::string> profiles = {"vs_1_1", "vs_2_0", "vs_2_a", "vs_2_sw", "vs_3_0", "vs_3_sw",
        "ps_2_0", "ps_2_a", "ps_2_b", "ps_2_sw", "ps_3_0", "ps_3_sw", "vs_4_0", "vs_4_1", "vs_5_0", "ps_4_0",
        "ps_4_1", "ps_5_0", "gs_4_0", "gs_4_1", "gs_5_0", "hs_5_0", "ds_5_0", "cs_4_0", "cs_4_1", "cs_5_0",
        "vs_4_0_level_9_1", "vs_4_0_level_9_3", "ps_4_0_level_9_1", "ps_4_0_level_9_3", "tx_1_0"};
    return profiles.count(name) > 0;
}

bool isShaderObjectType(const std::string& word)
{
    static const std::set<std::string> types = {
        "vertexshader", "pixelshader", "geometryshader", "hullshader", "domainshader", "computeshader"};
    return types.count(lowerCase(word)) > 0;
}

class EffectReader {
public:
    EffectReader(const std::vector<Token>& t, const rewriting::NameTable& names, const std::vector<Token>& prepared,
        const std::function<TokenPlace(const Token&)>& place)
        : t_(t), names_(names), place_(place)
    {
        learnFunctions(prepared);
        learnStructureVariables();
    }

    std::string read()
    {
        static const std::set<std::string> blockTypes = {"sampler", "samplerstate", "samplercomparisonstate",
            "rasterizerstate", "depthstencilstate", "blendstate"};
        // A geometry shader with stream output is made of the shader and its
        // stream declarations (2 arguments) or of those, the strides, the
        // rasterized stream (6); the arguments' types are not checked. It may
        // stand in a shader variable's initializer or anywhere else.
        for (size_t k = 0; k + 1 < t_.size(); ++k) {
            if (t_[k].kind == Token::Ident && lowerCase(t_[k].text) == "constructgswithso" && isPunct(t_, k + 1, "(")
                && !(k > 0 && isPunct(t_, k - 1, "."))) {
                const size_t count = rewriting::arguments(t_, k + 1).size();
                if (count != 2 && count != 6)
                    refuse(k, "X3013: '" + t_[k].text + "': takes 2 or 6 arguments, not " + std::to_string(count));
            }
        }
        for (size_t k = 0; k + 1 < t_.size(); ++k) {
            if (t_[k].kind != Token::Ident
                || (k > 0 && (isPunct(t_, k - 1, "(") || isPunct(t_, k - 1, ",") || isPunct(t_, k - 1, "."))))
                continue;
            const std::string word = lowerCase(t_[k].text);
            const bool afterType = k > 0 && (t_[k - 1].kind == Token::Ident || isPunct(t_, k - 1, ">"));
            if (blockTypes.count(word) && t_[k + 1].kind == Token::Ident) {
                // type name[n] : register(s0) <annotations> { ... };
                const size_t open = rewriting::nextOutsideGroups(t_, k + 2, {";", "{", "=", ","});
                if (open != npos && isPunct(t_, open, "{")) {
                    const size_t close = block(open, elementsOf(k + 1));
                    if (close != npos)
                        k = close;
                }
            } else if (isShaderObjectType(t_[k].text) && t_[k + 1].kind == Token::Ident) {
                k = shaderVariable(k);
            } else if (t_[k].text == "fxgroup" && !afterType) {
                group(k);
            } else if ((word == "technique" || t_[k].text == "technique10" || t_[k].text == "technique11")
                && !afterType) {
                k = technique(k);
            }
        }
        return out_;
    }

private:
    void refuse(size_t at, const std::string& text)
    {
        out_ += logLine(place_(t_[at]), text);
    }
    void unexpected(size_t at) { refuse(at, "X3000: syntax error: unexpected token '" + t_[at].text + "'"); }

    // Each declaration of each function of the prepared program, by name.
    void learnFunctions(const std::vector<Token>& p)
    {
        for (const rewriting::FunctionSpan& f : names_.functionSpans()) {
            std::vector<EffectFunctionParameter> parameters;
            for (const auto& [begin, end] : rewriting::arguments(p, f.open)) {
                if (begin >= end)
                    continue;
                // Up to its default value or semantic: `uniform float p[2] = ...`.
                size_t limit = rewriting::nextOutsideGroups(p, begin, {"=", ":", ","});
                EffectFunctionParameter parameter;
                parameter.hasDefault = limit < end && isPunct(p, limit, "=");
                limit = std::min(limit, end);
                for (size_t k = begin; k < limit; ++k) {
                    if (p[k].kind == Token::Ident && p[k].text == "uniform")
                        parameter.uniform = true;
                    if (isPunct(p, k, "[") && k >= begin + 2 && p[k - 1].kind == Token::Ident && k + 2 < limit
                        && isPunct(p, k + 2, "]") && parameter.array.empty())
                        parameter.array = p[k - 2].text + "[" + p[k + 1].text + "]";
                }
                parameters.push_back(parameter);
            }
            functions_[f.name].push_back(std::move(parameters));
        }
    }

    // The elements of the variable named at `name`: the product of its
    // array sizes; 0 where one is no number.
    size_t elementsOf(size_t name) const
    {
        size_t elements = 1;
        for (size_t open = name + 1; isPunct(t_, open, "["); open += 3) {
            if (open + 2 >= t_.size() || t_[open + 1].kind != Token::Number || !isPunct(t_, open + 2, "]"))
                return 0;
            elements *= size_t(std::max(0L, std::strtol(t_[open + 1].text.c_str(), nullptr, 0)));
        }
        return elements;
    }

    // The block at `open` of a variable of `elements` elements (0: not
    // known): entries, or a list of blocks of entries. Returns its "}".
    size_t block(size_t open, size_t elements)
    {
        const size_t close = rewriting::matching(t_, open);
        if (close == npos)
            return npos;
        if (!isPunct(t_, open + 1, "{")) {
            entries(open + 1, close);
            return close;
        }
        size_t blocks = 0;
        for (size_t k = open + 1; k < close;) {
            if (!isPunct(t_, k, "{")) {
                unexpected(k);
                return close;
            }
            const size_t inner = rewriting::matching(t_, k);
            if (inner == npos || inner > close)
                return close;
            if (isPunct(t_, k + 1, "{")) {
                unexpected(k + 1); // blocks nest one level deep
                return close;
            }
            if (!entries(k + 1, inner))
                return close;
            ++blocks;
            k = inner + 1;
            if (k == close)
                break;
            if (!isPunct(t_, k, ",") || k + 1 == close) {
                unexpected(isPunct(t_, k, ",") ? close : k);
                return close;
            }
            ++k;
        }
        if (elements != 0 && blocks != elements)
            refuse(open, "X3000: a list of " + std::to_string(blocks) + (blocks == 1 ? " state block" : " state blocks")
                    + " for " + std::to_string(elements) + (elements == 1 ? " element" : " elements"));
        return close;
    }

    // The entries [first, close) of a block or a pass: `name = value;`,
    // `name[n] = value;` or a state function's call. False after a refusal
    // of the grammar.
    bool entries(size_t first, size_t close)
    {
        for (size_t i = first; i < close;) {
            if (t_[i].kind != Token::Ident) {
                unexpected(i);
                return false;
            }
            size_t at = i + 1;
            if (isPunct(t_, at, "(")) {
                // A state function's call stands for itself.
                const size_t closeCall = rewriting::matching(t_, at);
                if (closeCall == npos || closeCall + 1 >= close || !isPunct(t_, closeCall + 1, ";")) {
                    unexpected(closeCall == npos || closeCall + 1 >= close ? close : closeCall + 1);
                    return false;
                }
                const std::vector<std::pair<size_t, size_t>> args = callArguments(at);
                const std::pair<size_t, size_t>* takes = stateFunction(t_[i].text);
                if (!takes)
                    refuse(i, "X3004: undeclared identifier '" + t_[i].text + "'");
                else if (args.size() < takes->first || args.size() > takes->second)
                    refuse(i, "X3013: '" + t_[i].text + "': no matching " + std::to_string(args.size())
                            + " parameter function");
                else
                    for (const auto& [begin, end] : args)
                        value(begin, end, true);
                i = closeCall + 2;
                continue;
            }
            if (isPunct(t_, at, "[")) {
                // One index, a literal integer of no sign.
                if (at + 2 >= close || t_[at + 1].kind != Token::Number || !isPunct(t_, at + 2, "]")
                    || t_[at + 1].text.find_first_of(".eE") != std::string::npos) {
                    unexpected(at + 1 < close ? at + 1 : close);
                    return false;
                }
                at += 3;
            }
            if (!isPunct(t_, at, "=")) {
                unexpected(at < close ? at : close);
                return false;
            }
            const size_t first = at + 1;
            if (first >= close) {
                unexpected(close);
                return false;
            }
            const size_t end = rewriting::nextOutsideGroups(t_, first, {";"});
            if (end == npos || end > close) {
                unexpected(close); // no ";" before the block ends
                return false;
            }
            if (end == first + 1 && t_[first].kind == Token::Ident
                && (rewriting::isNumericTypeName(t_[first].text) || t_[first].text == "vector"
                    || t_[first].text == "matrix")) {
                unexpected(first); // a type is no value
                return false;
            }
            value(first, end, true);
            i = end + 1;
        }
        return true;
    }

    // The arguments of the call whose "(" is at `open`; none for `()`.
    std::vector<std::pair<size_t, size_t>> callArguments(size_t open) const
    {
        std::vector<std::pair<size_t, size_t>> args = rewriting::arguments(t_, open);
        if (args.size() == 1 && args[0].first >= args[0].second)
            args.clear();
        return args;
    }

    bool declaredVariable(const std::string& name) const
    {
        return names_.variable(name, 0) != nullptr || structureVariables_.count(name) > 0;
    }

    // The variables declared with the structure they are of, `struct S {
    // ... } a, b;`, which the table of names does not hold.
    void learnStructureVariables()
    {
        for (size_t k = 0; k + 1 < t_.size(); ++k) {
            if (t_[k].kind != Token::Ident || t_[k].text != "struct")
                continue;
            const size_t open = t_[k + 1].kind == Token::Ident ? k + 2 : k + 1;
            const size_t close = isPunct(t_, open, "{") ? rewriting::matching(t_, open) : npos;
            if (close == npos)
                continue;
            for (size_t at = close + 1; at < t_.size() && t_[at].kind == Token::Ident;) {
                structureVariables_.insert(t_[at].text);
                at = rewriting::nextOutsideGroups(t_, at + 1, {",", ";"});
                if (at == npos || !isPunct(t_, at, ","))
                    break;
                ++at;
            }
        }
    }
    bool declaredFunction(const std::string& name) const { return functions_.count(name) > 0; }

    // The names of the value [from, to). In a block (`inBlock`) a name the
    // program does not declare is a constant integer; outside, an error.
    void value(size_t from, size_t to, bool inBlock)
    {
        for (size_t v = from; v < to; ++v) {
            if (t_[v].kind != Token::Ident || (v > from && isPunct(t_, v - 1, ".")))
                continue;
            const std::string& word = t_[v].text;
            if (word == "compile" && v + 2 < to) {
                v = compiled(v + 1, v + 2, inBlock, to);
                continue;
            }
            if (word == "CompileShader" && isPunct(t_, v + 1, "(")) {
                const std::vector<std::pair<size_t, size_t>> args = callArguments(v + 1);
                const size_t close = rewriting::matching(t_, v + 1);
                if (args.size() == 2 && args[0].second == args[0].first + 1)
                    compiled(args[0].first, args[1].first, inBlock, args[1].second);
                else if (close != npos)
                    unexpected(close);
                v = close == npos ? to : close;
                continue;
            }
            if (isPunct(t_, v + 1, "(")) {
                if (rewriting::isNumericTypeName(word) || isIntrinsicName(word) || names_.declaresType(word)
                    || word == "ConstructGSWithSO")
                    continue;
                if (!declaredFunction(word)) {
                    refuse(v, "X3004: undeclared identifier '" + word + "'");
                    const size_t close = rewriting::matching(t_, v + 1);
                    v = close == npos ? to : close;
                    continue;
                }
                call(v, inBlock);
                continue;
            }
            if (const rewriting::DeclaredName* declared = names_.variable(word, 0)) {
                if (declared->dims.empty() && isPunct(t_, v + 1, ".") && v + 2 < to)
                    swizzle(v + 2, components(declared->type));
                continue;
            }
            if (structureVariables_.count(word))
                continue;
            if (rewriting::isNumericTypeName(word) || names_.declaresType(word) || word == "true" || word == "false"
                || word == "NULL")
                continue;
            if (!inBlock) {
                refuse(v, "X3004: undeclared identifier '" + word + "'");
                continue;
            }
            // A name declared nowhere is a constant integer.
            if (isPunct(t_, v + 1, "["))
                refuse(v, "X3121: array, matrix, vector, or indexable object type expected in index expression");
            else if (isPunct(t_, v + 1, ".") && v + 2 < to)
                swizzle(v + 2, 1);
        }
    }

    // The components of a scalar or vector type's name; 0 for another type.
    static size_t components(const std::string& type)
    {
        if (!rewriting::isNumericTypeName(type) || type.find('x', 3) != std::string::npos)
            return 0;
        const char last = type.back();
        return last >= '1' && last <= '4' ? size_t(last - '0') : 1;
    }

    // The swizzle at `at` of a value of `count` components (0: not checked).
    void swizzle(size_t at, size_t count)
    {
        if (count == 0 || t_[at].kind != Token::Ident)
            return;
        const std::string& s = t_[at].text;
        const std::string set = s.find_first_of("xyzw") != npos ? "xyzw" : "rgba";
        for (char c : s) {
            const size_t index = set.find(c);
            if (s.size() > 4 || index == npos || index >= count) {
                refuse(at, "X3018: invalid subscript '" + s + "'");
                return;
            }
        }
    }

    // A call of the program's function at `v`: some declaration takes as
    // many arguments, and a constant integer goes to no array parameter.
    void call(size_t v, bool inBlock)
    {
        const std::vector<std::pair<size_t, size_t>> args = callArguments(v + 1);
        const std::vector<EffectFunctionParameter>* taken = nullptr;
        for (const std::vector<EffectFunctionParameter>& declaration : functions_.at(t_[v].text)) {
            const size_t required = size_t(std::count_if(
                declaration.begin(), declaration.end(), [](const EffectFunctionParameter& p) { return !p.hasDefault; }));
            if (args.size() >= required && args.size() <= declaration.size()) {
                taken = &declaration;
                break;
            }
        }
        if (!taken) {
            refuse(v, "X3013: '" + t_[v].text + "': no matching " + std::to_string(args.size())
                    + " parameter function");
            return;
        }
        for (size_t a = 0; a < args.size(); ++a) {
            const auto [begin, end] = args[a];
            const bool constant = end == begin + 1
                && (t_[begin].kind == Token::Number
                    || (inBlock && t_[begin].kind == Token::Ident && !declaredVariable(t_[begin].text)));
            if (constant && !(*taken)[a].array.empty()) {
                refuse(begin, "X3017: cannot convert from 'const int' to '" + (*taken)[a].array + "'");
                return;
            }
        }
    }

    // `compile profile f(...)` or `CompileShader(profile, f(...))`: the
    // profile at `profile`, the call at `callAt` up to `to`; f's uniform
    // parameters take the arguments. Returns the last token read.
    size_t compiled(size_t profile, size_t callAt, bool inBlock, size_t to)
    {
        if (t_[profile].kind != Token::Ident || !isCompileProfile(t_[profile].text)) {
            unexpected(profile);
            return to;
        }
        if (t_[callAt].kind != Token::Ident || !isPunct(t_, callAt + 1, "(")) {
            unexpected(callAt);
            return to;
        }
        const std::string& name = t_[callAt].text;
        const size_t close = rewriting::matching(t_, callAt + 1);
        if (!declaredFunction(name)) {
            refuse(callAt, "X3004: undeclared identifier '" + name + "'");
            return close == npos ? to : close;
        }
        const std::vector<std::pair<size_t, size_t>> args = callArguments(callAt + 1);
        bool taken = false;
        for (const std::vector<EffectFunctionParameter>& declaration : functions_.at(name)) {
            size_t uniforms = 0, required = 0;
            for (const EffectFunctionParameter& p : declaration) {
                uniforms += p.uniform ? 1 : 0;
                required += p.uniform && !p.hasDefault ? 1 : 0;
            }
            taken = taken || (args.size() >= required && args.size() <= uniforms);
        }
        if (!taken)
            refuse(callAt, "X3013: '" + name + "': no matching " + std::to_string(args.size())
                    + " parameter function of uniform parameters");
        for (const auto& [begin, end] : args)
            value(begin, end, inBlock);
        return close == npos ? to : close;
    }

    // Whether token `at` stands in a function's body.
    bool inFunctionBody(size_t at) const
    {
        for (size_t open = rewriting::enclosingOpening(t_, at); open != npos && open > 0;
             open = rewriting::enclosingOpening(t_, open)) {
            if (!isPunct(t_, open, "{"))
                continue;
            if (isPunct(t_, open - 1, ")") || (open >= 3 && isPunct(t_, open - 3, ")") && isPunct(t_, open - 2, ":")))
                return true;
        }
        return false;
    }

    // `PixelShader name = value;` (or a block, or no value) at `k`; returns
    // the last token read.
    size_t shaderVariable(size_t k)
    {
        const size_t end = rewriting::nextOutsideGroups(t_, k + 1, {";", "{", ",", "="});
        if (end == npos || !isPunct(t_, end, "="))
            return k;
        const size_t last = rewriting::nextOutsideGroups(t_, end + 1, {";", ","});
        if (last == npos)
            return k;
        const size_t first = end + 1;
        const std::string& name = t_[k + 1].text;
        if (inFunctionBody(k)) {
            refuse(first < last ? first : end,
                "X3000: '" + name + "': object literals are not allowed inside functions");
            return last;
        }
        if (first >= last || isPunct(t_, first, "{"))
            return last;
        if (t_[first].text == "compile" || t_[first].text == "CompileShader") {
            value(first, last, false);
            return last;
        }
        // A geometry stage with stream output, of a compile or of another
        // shader variable (which the table of names does not hold).
        if (t_[first].text == "ConstructGSWithSO" && isPunct(t_, first + 1, "(")) {
            value(first, last, true);
            return last;
        }
        if (last == first + 1 && t_[first].text == "NULL")
            return last;
        if (last == first + 1 && t_[first].kind == Token::Number)
            refuse(first, "X3017: cannot implicitly convert from 'const int' to '" + t_[k].text + "'");
        else
            refuse(first, "X3000: '" + name + "': initializer must be literal expressions");
        return last;
    }

    // fxgroup name <annotations> { technique10 ... technique11 ... }: only
    // techniques of a version.
    void group(size_t k)
    {
        const size_t open = rewriting::nextOutsideGroups(t_, k + 1, {"{", ";"});
        const size_t close = open != npos && isPunct(t_, open, "{") ? rewriting::matching(t_, open) : npos;
        for (size_t p = open + 1; close != npos && p < close; ++p)
            if (t_[p].kind == Token::Ident && lowerCase(t_[p].text) == "technique"
                && (isPunct(t_, p - 1, "{") || isPunct(t_, p - 1, "}"))) {
                unexpected(p);
                return;
            }
    }

    // technique name <annotations> { pass name <annotations> { ... } ... }
    size_t technique(size_t k)
    {
        const size_t open = rewriting::nextOutsideGroups(t_, k + 1, {"{", ";"});
        const size_t close = open != npos && isPunct(t_, open, "{") ? rewriting::matching(t_, open) : npos;
        if (close == npos)
            return k;
        for (size_t p = open + 1; p < close; ++p)
            if (t_[p].kind == Token::Ident && lowerCase(t_[p].text) == "pass") {
                const size_t passOpen = rewriting::nextOutsideGroups(t_, p + 1, {"{", ";"});
                if (passOpen == npos || passOpen >= close || !isPunct(t_, passOpen, "{"))
                    break;
                const size_t passClose = rewriting::matching(t_, passOpen);
                if (passClose == npos)
                    break;
                entries(passOpen + 1, passClose);
                p = passClose;
            }
        return close;
    }

    const std::vector<Token>& t_;
    const rewriting::NameTable& names_;
    const std::function<TokenPlace(const Token&)>& place_;
    std::map<std::string, std::vector<std::vector<EffectFunctionParameter>>> functions_;
    std::set<std::string> structureVariables_;
    std::string out_;
};

} // namespace

std::string stateBlocksRefused(const std::vector<Token>& t, const rewriting::NameTable& names,
    const std::vector<Token>& prepared, const std::function<TokenPlace(const Token&)>& place)
{
    return EffectReader(t, names, prepared, place).read();
}

} // namespace d3d11gl
