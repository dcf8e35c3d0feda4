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
    // Each function the table of names finds at the top level.
    for (const FunctionSpan& f : file.names.functionSpans()) {
        if (f.name == entry)
            continue;
        for (const auto& [begin, end] : arguments(t, f.open))
            for (size_t k = begin; k < end && t[k].kind == Token::Ident; ++k)
                if (t[k].text == "uniform")
                    edits.push_back({t[k].begin, t[k].end - t[k].begin, std::string(t[k].text.size(), ' ')});
    }
    return edits;
}

} // namespace d3d11gl
