#include "platform/d3d11/compiler/AttributeNames.h"

#include "platform/d3d11/compiler/RewriteTokens.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace d3d11gl {

using namespace rewriting;

namespace {

bool isAttributeName(const std::string& lowered)
{
    static const std::set<std::string> names = {"allow_uav_condition", "branch", "call", "domain",
        "earlydepthstencil", "fastopt", "flatten", "forcecase", "instance", "loop", "maxtessfactor",
        "maxvertexcount", "numthreads", "outputcontrolpoints", "outputtopology", "partitioning",
        "patchconstantfunc", "unroll"};
    return names.count(lowered) != 0;
}

} // namespace

void attributeNameEdits(const std::vector<Token>& t, std::vector<Edit>& edits)
{
    for (size_t i = 0; i + 2 < t.size(); ++i) {
        if (!isPunct(t, i, "[") || t[i + 1].kind != Token::Ident || !opensAttribute(t, i))
            continue;
        if (!isPunct(t, i + 2, "(") && !isPunct(t, i + 2, "]"))
            continue;
        const Token& name = t[i + 1];
        std::string lowered = lowerCase(name.text);
        if (lowered != name.text && isAttributeName(lowered))
            edits.push_back({name.begin, name.end - name.begin, lowered});
    }
}

} // namespace d3d11gl
