#include "platform/d3d11/compiler/ScalarArgumentCasts.h"

namespace d3d11gl::rewriting {

std::vector<Edit> scalarArgumentCastEdits(const std::vector<Token>& t, int line, const std::string& function,
    const std::vector<DeclaredParameter>& parameters)
{
    std::vector<Edit> edits;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i].line != line || t[i].kind != Token::Ident || t[i].text != function || !isPunct(t, i + 1, "("))
            continue;
        if (i > 0 && isPunct(t, i - 1, "."))
            continue;
        auto args = arguments(t, i + 1);
        for (size_t a = 0; a < args.size() && a < parameters.size(); ++a) {
            const DeclaredParameter& p = parameters[a];
            if (p.isOutput || !isScalarTypeName(p.typeName) || args[a].first == args[a].second)
                continue;
            edits.push_back({t[args[a].first].begin, 0, "(" + p.typeName + ")("});
            edits.push_back({t[args[a].second - 1].end, 0, ")"});
        }
    }
    return edits;
}

} // namespace d3d11gl::rewriting
