#include "platform/d3d11/compiler/MultisampleLoads.h"

#include "platform/d3d11/compiler/RewriteTokens.h"

#include <algorithm>
#include <map>

namespace d3d11gl {

using namespace rewriting;

std::string withMultisampleLoadOffsetsAdded(const std::string& text, const SourceFacts& facts)
{
    if (text.find("Load") == std::string::npos)
        return text;
    const std::vector<Token> t = lex(text).code;
    // Multisample textures this text declares itself (parameters, locals),
    // besides the program's globals.
    std::map<std::string, std::string> declared;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i].text != "Texture2DMS" && t[i].text != "Texture2DMSArray")
            continue;
        size_t name = i + 1;
        if (isPunct(t, name, "<")) {
            while (name < t.size() && !isPunct(t, name, ">"))
                ++name;
            ++name;
        }
        if (name < t.size() && t[name].kind == Token::Ident)
            declared[t[name].text] = t[i].text;
    }
    std::vector<Edit> edits;
    for (size_t i = 2; i + 1 < t.size(); ++i) {
        if (t[i].text != "Load" || !isPunct(t, i - 1, ".") || !isPunct(t, i + 1, "(") || t[i - 2].kind != Token::Ident)
            continue;
        if (i >= 3 && (isPunct(t, i - 3, ".") || isPunct(t, i - 3, "]")))
            continue; // a member, not the global
        auto found = facts.variables.find(t[i - 2].text);
        auto own = declared.find(t[i - 2].text);
        if (found == facts.variables.end() && own == declared.end())
            continue;
        const std::string& typeName = own != declared.end() ? own->second : found->second.typeName;
        const std::string type = typeName.substr(0, typeName.find('<'));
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
    return applied(text, std::move(edits));
}

} // namespace d3d11gl
