#include "platform/d3d11/compiler/SamplerArrays.h"

#include "platform/d3d11/compiler/SourceScanner.h"

#include <cstdlib>

namespace d3d11gl::rewriting {

std::vector<Edit> samplerArrayEdits(const FileContext& file, const std::map<std::string, uint32_t>& arrays)
{
    const std::vector<Token>& t = file.tokens;
    std::vector<Edit> edits;
    if (arrays.empty())
        return edits;
    for (size_t i = 0; i + 3 < t.size(); ++i) {
        auto found = arrays.find(t[i].text);
        if (t[i].kind != Token::Ident || found == arrays.end() || (i > 0 && isPunct(t, i - 1, "."))
            || !isPunct(t, i + 1, "[") || t[i + 2].kind != Token::Number || !isPunct(t, i + 3, "]"))
            continue;
        const DeclaredName* declared = file.names.variable(t[i].text, i);
        if (declared && declared->type.find("Sampler") == std::string::npos)
            continue;
        std::string text;
        if (i > 0 && t[i - 1].kind == Token::Ident && t[i - 1].text.rfind("Sampler", 0) == 0) {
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
