// `const` on the result type of a function means nothing to Direct3D's
// compiler; glslang 12 takes such a function's result for no constant and
// then refuses it as the initializer of a `const` local. The word is
// blanked before the result type of every function declared at the top level.

#include "platform/d3d11/compiler/ConstructRewrites.h"
#include "platform/d3d11/compiler/RewriteStep.h"

namespace d3d11gl {

using namespace rewriting;

std::vector<Edit> constResultTypeEdits(const FileContext& file)
{
    const std::vector<Token>& t = file.tokens;
    std::vector<Edit> edits;
    for (size_t i = 0; i < t.size(); ++i) {
        if (!file.names.atTopLevel(i) || t[i].kind != Token::Ident || t[i].text != "const")
            continue;
        // Type words (and a template's arguments) up to the name and its "(":
        // a function. A "=", "," or ";" first: a variable.
        size_t k = i + 1;
        while (k < t.size() && (t[k].kind == Token::Ident || isPunct(t, k, "<") || isPunct(t, k, "::"))) {
            if (isPunct(t, k, "<")) {
                while (k < t.size() && !isPunct(t, k, ">") && !isPunct(t, k, ";") && !isPunct(t, k, "("))
                    ++k;
                if (!isPunct(t, k, ">"))
                    break;
            }
            ++k;
        }
        if (k >= i + 3 && isPunct(t, k, "(") && t[k - 1].kind == Token::Ident)
            edits.push_back({t[i].begin, t[i].end - t[i].begin, std::string(t[i].text.size(), ' ')});
    }
    return edits;
}

} // namespace d3d11gl
