// `const` on the result type of a function means nothing to Direct3D's
// compiler; glslang 12 takes such a function's result for no constant and
// then refuses it as the initializer of a `const` local. The word is
// blanked before the result type of every function declared at the top level,
// as the table of names finds them.

#include "platform/d3d11/compiler/ConstructRewrites.h"
#include "platform/d3d11/compiler/RewriteStep.h"

namespace d3d11gl {

using namespace rewriting;

std::vector<Edit> constResultTypeEdits(const FileContext& file)
{
    const std::vector<Token>& t = file.tokens;
    std::vector<Edit> edits;
    // The words of each function's statement before its name, as the table
    // of names finds them; its attributes (and anything in brackets) say
    // nothing of the result type.
    for (const FunctionSpan& f : file.names.functionSpans()) {
        for (size_t k = f.start; k + 1 < f.open && k < t.size(); ++k) {
            if (isPunct(t, k, "[") || isPunct(t, k, "(")) {
                k = matching(t, k);
                if (k == std::string::npos)
                    break;
            } else if (t[k].kind == Token::Ident && t[k].text == "const") {
                edits.push_back({t[k].begin, t[k].end - t[k].begin, std::string(t[k].text.size(), ' ')});
            }
        }
    }
    return edits;
}

} // namespace d3d11gl
