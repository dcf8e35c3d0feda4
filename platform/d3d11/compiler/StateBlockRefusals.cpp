#include "platform/d3d11/compiler/StateBlockRefusals.h"

#include <set>

namespace d3d11gl {

namespace {

using rewriting::Token;
using rewriting::isPunct;

constexpr size_t npos = std::string::npos;

// The first token of the entries [first, close) that breaks the grammar
// `name ([n])? = value ;`, or npos.
size_t brokenEntry(const std::vector<Token>& t, size_t first, size_t close)
{
    for (size_t i = first; i < close;) {
        if (t[i].kind != Token::Ident)
            return i;
        size_t at = i + 1;
        if (isPunct(t, at, "[")) {
            // One index, a literal integer of no sign.
            if (at + 2 >= close || t[at + 1].kind != Token::Number || !isPunct(t, at + 2, "]")
                || t[at + 1].text.find_first_of(".eE") != std::string::npos)
                return at + 1;
            at += 3;
        }
        // A pass's call (`SetVertexShader(...);`) stands for itself.
        if (isPunct(t, at, "(") && at == i + 1) {
            const size_t closeCall = rewriting::matching(t, at);
            if (closeCall == npos || closeCall + 1 >= close || !isPunct(t, closeCall + 1, ";"))
                return closeCall == npos || closeCall + 1 >= close ? close : closeCall + 1;
            i = closeCall + 2;
            continue;
        }
        if (!isPunct(t, at, "="))
            return at;
        const size_t value = at + 1;
        if (value >= close)
            return close;
        const size_t end = rewriting::nextOutsideGroups(t, value, {";"});
        if (end == npos || end > close)
            return close; // no ";" before the block ends
        if (end == value + 1 && t[value].kind == Token::Ident
            && (rewriting::isNumericTypeName(t[value].text) || t[value].text == "vector" || t[value].text == "matrix"))
            return value; // a type is no value
        i = end + 1;
    }
    return npos;
}

} // namespace

std::string stateBlocksRefused(const std::vector<Token>& t, const std::function<TokenPlace(const Token&)>& place)
{
    static const std::set<std::string> blockTypes = {"sampler", "samplerstate", "samplercomparisonstate",
        "rasterizerstate", "depthstencilstate", "blendstate"};
    static const std::set<std::string> techniques = {"technique", "technique10", "technique11"};
    std::string out;
    auto check = [&](size_t open) {
        const size_t close = rewriting::matching(t, open);
        if (close == npos || isPunct(t, open + 1, "{"))
            return close; // never closed, or the blocks of an array
        const size_t broken = brokenEntry(t, open + 1, close);
        if (broken != npos) {
            const TokenPlace at = place(t[broken]);
            out += "ERROR: " + at.file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column)
                + ": X3000: syntax error: unexpected token '" + t[broken].text + "'\n";
        }
        return close;
    };
    for (size_t k = 0; k + 1 < t.size(); ++k) {
        // A geometry shader with stream output is made of the shader and
        // its stream declarations (2 arguments) or of those, the strides,
        // the rasterized stream (6); the arguments' types are not checked.
        if (t[k].kind == Token::Ident && rewriting::lowerCase(t[k].text) == "constructgswithso"
            && isPunct(t, k + 1, "(") && !(k > 0 && isPunct(t, k - 1, "."))) {
            const size_t count = rewriting::arguments(t, k + 1).size();
            if (count != 2 && count != 6) {
                const TokenPlace at = place(t[k]);
                out += "ERROR: " + at.file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column)
                    + ": X3013: '" + t[k].text + "': takes 2 or 6 arguments, not " + std::to_string(count) + "\n";
            }
            continue;
        }
        if (t[k].kind != Token::Ident || (k > 0 && (isPunct(t, k - 1, "(") || isPunct(t, k - 1, ",") || isPunct(t, k - 1, "."))))
            continue;
        const std::string word = rewriting::lowerCase(t[k].text);
        if (blockTypes.count(word) && t[k + 1].kind == Token::Ident) {
            // type name[n] : register(s0) <annotations> { ... };
            const size_t open = rewriting::nextOutsideGroups(t, k + 2, {";", "{", "=", ","});
            if (open != npos && isPunct(t, open, "{")) {
                const size_t close = check(open);
                if (close != npos)
                    k = close;
            }
        } else if (techniques.count(word)) {
            // technique name <annotations> { pass name <annotations> { ... } ... }
            const size_t open = rewriting::nextOutsideGroups(t, k + 1, {"{", ";"});
            const size_t close = open != npos && isPunct(t, open, "{") ? rewriting::matching(t, open) : npos;
            if (close == npos)
                continue;
            for (size_t p = open + 1; p < close; ++p)
                if (t[p].kind == Token::Ident && rewriting::lowerCase(t[p].text) == "pass") {
                    const size_t passOpen = rewriting::nextOutsideGroups(t, p + 1, {"{", ";"});
                    if (passOpen == npos || passOpen >= close || !isPunct(t, passOpen, "{"))
                        break;
                    const size_t passClose = check(passOpen);
                    if (passClose == npos)
                        break;
                    p = passClose;
                }
            k = close;
        }
    }
    return out;
}

} // namespace d3d11gl
