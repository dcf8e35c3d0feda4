#include "platform/d3d11/compiler/ConstructRewrites.h"

#include "platform/d3d11/compiler/RewriteStep.h"

namespace d3d11gl {

using rewriting::Edit;
using rewriting::Token;
using rewriting::isPunct;

std::vector<Edit> arrayConstructorEdits(const rewriting::FileContext& file)
{
    const std::vector<Token>& t = file.tokens;
    std::vector<Edit> edits;
    for (size_t k = 0; k + 3 < t.size(); ++k) {
        if (t[k].kind != Token::Ident || !isPunct(t, k + 1, "(") || t[k + 2].kind != Token::Ident
            || !isPunct(t, k + 3, ")") || (k > 0 && isPunct(t, k - 1, ".")))
            continue;
        const size_t components = rewriting::componentCount(t[k].text);
        if (components < 2 || t[k].text.find('x') != std::string::npos)
            continue; // a vector's constructor
        const rewriting::DeclaredName* array = file.names.variable(t[k + 2].text, k + 2);
        if (!array || array->dims.size() != 1 || array->dims[0] != int(components)
            || rewriting::componentCount(file.names.resolved(array->type)) != 1)
            continue;
        std::string elements;
        for (size_t i = 0; i < components; ++i)
            elements += (i ? ", " : "") + t[k + 2].text + "[" + std::to_string(i) + "]";
        edits.push_back({t[k + 2].begin, t[k + 2].end - t[k + 2].begin, elements});
        k += 3;
    }
    return edits;
}

} // namespace d3d11gl
