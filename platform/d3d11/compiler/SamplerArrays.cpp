#include "platform/d3d11/compiler/SamplerArrays.h"

#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/SourceScanner.h"

#include <cstdlib>

namespace d3d11gl::rewriting {

namespace {

// True when `name` at token `at` is the global array of samplers, not a
// local or parameter of that name that hides it.
bool isTheGlobal(const std::vector<Token>& t, size_t at, const NameTable& names)
{
    const DeclaredName* declared = names.variable(t[at].text, at);
    if (!declared)
        return true; // not known where it stands: the global is all there is
    const std::string type = names.resolved(declared->type);
    return type.rfind("Sampler", 0) == 0 || type.rfind("sampler", 0) == 0;
}

// A token of an expression no other step rewrites: names (but for matrix
// swizzles and Load), numbers, member access, calls and arithmetic.
bool simpleToken(const std::vector<Token>& t, size_t k)
{
    if (t[k].kind == Token::Number)
        return true;
    if (t[k].kind == Token::Ident)
        return matrixElementCount(t[k].text) == 0 && t[k].text.rfind("_m", 0) != 0 && t[k].text != "Load";
    if (isPunct(t, k, "-") && isPunct(t, k + 1, "("))
        return false;
    for (const char* p : {".", ",", "(", ")", "+", "-", "*", "/"})
        if (isPunct(t, k, p))
            return true;
    return false;
}

// `s[index]` with an index that is no literal, standing as an argument of
// a call (`t.Sample(s[i], uv)`): the call is made once per element, each
// with its own sampler, and the index picks the result, as Direct3D's
// compiler does where it unrolls the loop the index counts.
// Returns the call's last token, or npos where it makes no edit.
size_t indexedByExpression(const std::vector<Token>& t, size_t i, uint32_t count, std::vector<Edit>& edits)
{
    size_t close = matching(t, i + 1);
    if (close == std::string::npos)
        return std::string::npos;
    // The call whose argument list holds s[...] directly.
    size_t open = std::string::npos;
    int depth = 0;
    for (size_t k = i; k-- > 0;) {
        if (isPunct(t, k, ")") || isPunct(t, k, "]") || isPunct(t, k, "}"))
            ++depth;
        else if (isPunct(t, k, "(") || isPunct(t, k, "[") || isPunct(t, k, "{")) {
            if (depth-- == 0) {
                open = k;
                break;
            }
        }
    }
    if (open == std::string::npos || open == 0 || !isPunct(t, open, "(") || t[open - 1].kind != Token::Ident)
        return std::string::npos;
    size_t callEnd = matching(t, open);
    size_t callStart = postfixStart(t, open - 1);
    if (callEnd == std::string::npos || callStart == std::string::npos || callStart > open - 1)
        return std::string::npos;
    // Only the array's own element is an argument: `s[i]` followed by "," or ")".
    if (!(isPunct(t, close + 1, ",") || isPunct(t, close + 1, ")")) || !(isPunct(t, i - 1, ",") || i - 1 == open))
        return std::string::npos;
    // The call is written out again from its tokens, so nothing in it may be
    // what another step rewrites (a matrix swizzle, an index, a negation, a
    // Texture1D's Load): such a call stays, and the compile says why.
    for (size_t k = callStart; k <= callEnd; ++k)
        if (k != i && k != i + 1 && k != close && !simpleToken(t, k))
            return std::string::npos;
    const std::string index = "(" + joined(t, i + 2, close) + ")";
    std::string chain;
    for (uint32_t k = 0; k < count; ++k) {
        std::string call = joined(t, callStart, i) + " " + t[i].text + samplerElementInfix + std::to_string(k) + " "
            + joined(t, close + 1, callEnd + 1);
        chain += k + 1 < count ? index + " == " + std::to_string(k) + " ? " + call + " : " : call;
    }
    edits.push_back({t[callStart].begin, t[callEnd].end - t[callStart].begin, "(" + chain + ")"});
    return callEnd;
}

} // namespace

std::vector<Edit> samplerArrayEdits(const FileContext& file, const std::map<std::string, uint32_t>& arrays)
{
    const std::vector<Token>& t = file.tokens;
    std::vector<Edit> edits;
    if (arrays.empty())
        return edits;
    for (size_t i = 0; i + 3 < t.size(); ++i) {
        auto found = arrays.find(t[i].text);
        if (t[i].kind != Token::Ident || found == arrays.end() || (i > 0 && isPunct(t, i - 1, "."))
            || !isPunct(t, i + 1, "[") || !isTheGlobal(t, i, file.names))
            continue;
        if (t[i + 2].kind != Token::Number || !isPunct(t, i + 3, "]")) {
            if (size_t end = indexedByExpression(t, i, found->second, edits); end != std::string::npos)
                i = end;
            continue;
        }
        // A declaration of something else of that name (`float name[2]`).
        bool declaration = i > 0 && t[i - 1].kind == Token::Ident && t[i - 1].text != "return"
            && t[i - 1].text != "case" && t[i - 1].text != "else";
        if (declaration && t[i - 1].text.rfind("Sampler", 0) != 0)
            continue;
        std::string text;
        if (declaration) {
            for (uint32_t k = 0; k < found->second; ++k)
                text += (k ? ", " : "") + t[i].text + samplerElementInfix + std::to_string(k);
        } else {
            unsigned long k = std::strtoul(t[i + 2].text.c_str(), nullptr, 0);
            if (k >= found->second)
                continue;
            text = t[i].text + samplerElementInfix + std::to_string(k);
        }
        edits.push_back({t[i].begin, t[i + 3].end - t[i].begin, text});
        i += 3;
    }
    return edits;
}

} // namespace d3d11gl::rewriting
