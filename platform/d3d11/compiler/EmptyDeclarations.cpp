#include "platform/d3d11/compiler/EmptyDeclarations.h"

#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/RewriteTokens.h"

namespace d3d11gl {

using namespace rewriting;

std::vector<size_t> emptyMemberDeclarationsOnLine(const std::vector<Token>& t, const NameTable& names, int line)
{
    std::vector<size_t> out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (names.atTopLevel(i) || t[i].line != line || !isPunct(t, i, ";") || i == 0)
            continue;
        // What stands between the `;` and the end of the member before it.
        size_t before = i - 1;
        if (isPunct(t, before, ")")) {
            size_t open = opening(t, before);
            if (open == std::string::npos || open == 0 || t[open - 1].kind != Token::Ident)
                continue;
            before = open - 1;
        }
        if (t[before].kind == Token::Ident) {
            if (before == 0)
                continue;
            --before;
        }
        if (isPunct(t, before, "{") || isPunct(t, before, ";"))
            out.push_back(t[i].begin);
    }
    return out;
}

} // namespace d3d11gl
