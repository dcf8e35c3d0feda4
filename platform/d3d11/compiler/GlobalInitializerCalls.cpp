// glslang 12 records each call in its call graph as made by the function it
// parsed last, also a call in the initializer of a global: after
// `float Twice(float x) {...}`, `static const float K = Twice(0.25);` counts
// as Twice calling itself, and linking refuses the recursion. An empty
// function defined just before such a declaration is then the caller; it is
// never called, and nothing of it reaches the code.

#include "platform/d3d11/compiler/ConstructRewrites.h"
#include "platform/d3d11/compiler/NameTable.h"

namespace d3d11gl {

using namespace rewriting;

std::vector<Edit> globalInitializerCallerEdits(const std::vector<Token>& t, const NameTable& names)
{
    std::vector<Edit> edits;
    size_t last = std::string::npos; // the statement given a caller last
    for (const GlobalInitializer& g : names.initializers()) {
        // Only a static global is initialised by code.
        if (g.inBuffer || !g.isStatic || g.statement == last || g.statement >= t.size())
            continue;
        bool calls = false;
        for (size_t k = g.assign + 1; k < g.end && k < t.size(); ++k)
            calls = calls || (t[k].kind == Token::Ident && isPunct(t, k + 1, "(") && !isNumericTypeName(t[k].text));
        if (!calls)
            continue;
        edits.push_back({t[g.statement].begin, 0,
            "void " + std::string(globalInitializerCallerPrefix) + t[g.name].text + "() {} "});
        last = g.statement;
    }
    return edits;
}

} // namespace d3d11gl
