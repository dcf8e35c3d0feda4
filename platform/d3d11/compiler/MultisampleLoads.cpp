#include "platform/d3d11/compiler/MultisampleLoads.h"

#include "platform/d3d11/compiler/RewriteStep.h"
#include "platform/d3d11/compiler/RewriteTokens.h"

#include <algorithm>

namespace d3d11gl {

using namespace rewriting;

std::vector<Edit> multisampleLoadOffsetEdits(const FileContext& file)
{
    const std::vector<Token>& t = file.tokens;
    const std::string& text = file.text;
    std::vector<Edit> edits;
    for (size_t i = 2; i + 1 < t.size(); ++i) {
        if (t[i].text != "Load" || !isPunct(t, i - 1, ".") || !isPunct(t, i + 1, "("))
            continue;
        // The texture's type where it stands, as the table of names gives
        // it: a parameter, a local, a global, an element of an array of them.
        // A name the table holds no single declaration of (one in each
        // branch of an #if) is the one the declaration scan found.
        const size_t start = postfixStart(t, i - 2);
        if (start == std::string::npos)
            continue;
        std::string typeName;
        if (auto type = file.names.typeOf(t, start, i - 2); type && type->dims.empty())
            typeName = file.names.resolved(type->type);
        else if (auto found = file.facts.variables.find(t[i - 2].text);
                 start == i - 2 && !file.names.variable(t[start].text, start) && found != file.facts.variables.end())
            typeName = found->second.typeName;
        const std::string type = typeName.substr(0, typeName.find_first_of("< "));
        if (type != "Texture2DMS" && type != "Texture2DMSArray")
            continue;
        auto args = arguments(t, i + 1);
        if (args.size() != 3 || args[0].first >= args[0].second || args[2].first >= args[2].second)
            continue;
        auto source = [&](std::pair<size_t, size_t> a) {
            return text.substr(t[a.first].begin, t[a.second - 1].end - t[a.first].begin);
        };
        std::string offset
            = type == "Texture2DMSArray" ? "int3(" + source(args[2]) + ", 0)" : "(" + source(args[2]) + ")";
        // Blank the offset and the comma before it; keep any newline in them.
        size_t from = t[args[1].second - 1].end, to = t[args[2].second - 1].end;
        std::string dropped = text.substr(from, to - from);
        std::string newlines(size_t(std::count(dropped.begin(), dropped.end(), '\n')), '\n');
        edits.push_back({t[args[0].first].begin, 0, "("});
        edits.push_back({t[args[0].second - 1].end, 0, ") + " + offset});
        edits.push_back({from, to - from, newlines});
    }
    return edits;
}

} // namespace d3d11gl
