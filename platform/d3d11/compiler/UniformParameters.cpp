// `uniform` on a parameter of a function that is not the entry point says
// nothing to Direct3D's compiler: the argument is passed as any other.
// glslang 12 loses its way in the declarations after such a parameter and
// does not convert an argument to its type (an integer literal passed to a
// `uniform float`), so the word is blanked there. The entry point's own
// parameters keep it.

#include "platform/d3d11/compiler/ConstructRewrites.h"
#include "platform/d3d11/compiler/RewriteStep.h"

namespace d3d11gl {

using namespace rewriting;

std::vector<Edit> uniformParameterEdits(const FileContext& file, const std::string& entry)
{
    const std::vector<Token>& t = file.tokens;
    std::vector<Edit> edits;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        // A function's parameter list at the top level: `name (` after a type.
        if (!file.names.atTopLevel(i) || i == 0 || t[i].kind != Token::Ident || !isPunct(t, i + 1, "(")
            || !(t[i - 1].kind == Token::Ident || isPunct(t, i - 1, ">")) || t[i].text == entry)
            continue;
        size_t close = matching(t, i + 1);
        if (close == std::string::npos)
            break;
        for (const auto& [begin, end] : arguments(t, i + 1))
            for (size_t k = begin; k < end && t[k].kind == Token::Ident; ++k)
                if (t[k].text == "uniform")
                    edits.push_back({t[k].begin, t[k].end - t[k].begin, std::string(t[k].text.size(), ' ')});
        i = close;
    }
    return edits;
}

} // namespace d3d11gl
