#include "platform/d3d11/compiler/SamplerArrays.h"

#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/SourceScanner.h"

#include <cstdlib>

namespace d3d11gl::rewriting {

namespace {

// True when `name` at token `at` is the global array of samplers, not a
// local or parameter of that name that hides it.
bool isTheGlobal(const std::vector<Token>& t, size_t at, const NameTable* names)
{
    if (!names)
        return true;
    const DeclaredName* declared = names->variable(t[at].text, at);
    if (!declared)
        return true; // not known where it stands: the global is all there is
    const std::string type = names->resolved(declared->type);
    return type.rfind("Sampler", 0) == 0 || type.rfind("sampler", 0) == 0;
}

} // namespace

std::vector<Edit> samplerArrayEdits(
    const std::vector<Token>& t, const std::map<std::string, uint32_t>& arrays, const NameTable* names)
{
    std::vector<Edit> edits;
    if (arrays.empty())
        return edits;
    for (size_t i = 0; i + 3 < t.size(); ++i) {
        auto found = arrays.find(t[i].text);
        if (t[i].kind != Token::Ident || found == arrays.end() || (i > 0 && isPunct(t, i - 1, "."))
            || !isPunct(t, i + 1, "[") || t[i + 2].kind != Token::Number || !isPunct(t, i + 3, "]")
            || !isTheGlobal(t, i, names))
            continue;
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
