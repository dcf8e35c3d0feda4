#include "platform/d3d11/compiler/SamplerSelection.h"

#include "platform/d3d11/internal/GlslText.h"

#include <cctype>

namespace d3d11gl {

namespace {

// The position of the bracket or parenthesis that closes the one at `open`;
// npos when it is never closed.
size_t closing(const std::string& s, size_t open)
{
    int depth = 0;
    for (size_t i = open; i < s.size(); ++i) {
        if (s[i] == '(' || s[i] == '[')
            ++depth;
        else if ((s[i] == ')' || s[i] == ']') && --depth == 0)
            return i;
    }
    return std::string::npos;
}

// The `(` of the innermost call whose arguments hold `at`; npos when none.
size_t enclosingCall(const std::string& s, size_t at)
{
    int depth = 0;
    for (size_t i = at; i-- > 0;) {
        if (s[i] == ')' || s[i] == ']')
            ++depth;
        else if (s[i] == '[' && depth > 0)
            --depth;
        else if (s[i] == '(' && depth-- == 0)
            return i;
        else if (s[i] == ';' || s[i] == '{' || s[i] == '}')
            return std::string::npos;
    }
    return std::string::npos;
}

bool isLiteral(const std::string& index)
{
    size_t digits = 0;
    while (digits < index.size() && std::isdigit(static_cast<unsigned char>(index[digits])))
        ++digits;
    return digits > 0 && (digits == index.size() || (digits + 1 == index.size() && index.back() == 'u'));
}

// Replaces the first texture call that takes an element of `name` (of
// `count` elements) by an index other than a literal, searching from `from`;
// false when there is none.
bool selectOne(std::string& glsl, const std::string& name, uint32_t count, size_t from)
{
    for (size_t at = glsl.find(name + "[", from); at != std::string::npos; at = glsl.find(name + "[", at + 1)) {
        if (at > 0 && isGlslIdentifierChar(glsl[at - 1]))
            continue;
        const size_t open = at + name.size();
        const size_t close = closing(glsl, open);
        if (close == std::string::npos)
            return false;
        const std::string index = glsl.substr(open + 1, close - open - 1);
        if (isLiteral(index))
            continue;
        const size_t callOpen = enclosingCall(glsl, at);
        if (callOpen == std::string::npos)
            continue;
        size_t nameStart = callOpen;
        while (nameStart > 0 && isGlslIdentifierChar(glsl[nameStart - 1]))
            --nameStart;
        const std::string function = glsl.substr(nameStart, callOpen - nameStart);
        if (function.rfind("texture", 0) != 0 && function.rfind("texel", 0) != 0)
            continue;
        const size_t callClose = closing(glsl, callOpen);
        if (callClose == std::string::npos)
            return false;
        const std::string before = glsl.substr(nameStart, open + 1 - nameStart);
        const std::string after = glsl.substr(close, callClose + 1 - close);
        std::string chosen = "(";
        for (uint32_t e = 0; e < count; ++e) {
            const std::string call = before + std::to_string(e) + after;
            chosen += e + 1 < count ? "(" + index + ") == " + std::to_string(e) + " ? " + call + " : " : call;
        }
        chosen += ")";
        glsl.replace(nameStart, callClose + 1 - nameStart, chosen);
        return true;
    }
    return false;
}

} // namespace

std::string withConstantSamplerIndices(
    const std::string& glsl, const std::vector<std::pair<std::string, uint32_t>>& arrays, uint32_t longest)
{
    std::string out = glsl;
    const size_t body = out.find("\nvoid ");
    if (body == std::string::npos)
        return out;
    for (const auto& [name, count] : arrays) {
        if (count < 2 || count > longest)
            continue;
        while (selectOne(out, name, count, body)) {
        }
    }
    return out;
}

} // namespace d3d11gl
