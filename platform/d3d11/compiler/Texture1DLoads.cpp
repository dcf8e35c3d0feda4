#include "platform/d3d11/compiler/Texture1DLoads.h"

#include "platform/d3d11/compiler/NameTable.h"

namespace d3d11gl::rewriting {

namespace {

void load1D(const FileContext& file, const std::set<std::string>& texture1D, std::vector<Edit>& edits, size_t i)
{
    const std::vector<Token>& t = file.tokens;
    if (t[i].kind != Token::Ident || (i > 0 && isPunct(t, i - 1, ".")))
        return;

    size_t at = i + 1;
    while (isPunct(t, at, "[")) {
        at = matching(t, at);
        if (at == std::string::npos)
            return;
        ++at;
    }
    if (!isPunct(t, at, ".") || at + 2 >= t.size() || t[at + 1].text != "Load" || !isPunct(t, at + 2, "("))
        return;
    // The variable where it stands: a parameter or local of another type
    // hides a global Texture1D, and one of its own is one.
    if (const DeclaredName* declared = file.names.variable(t[i].text, i)) {
        std::string type = file.names.resolved(declared->type);
        type = type.substr(0, type.find_first_of("< "));
        if (type != "Texture1D")
            return;
    } else if (!texture1D.count(t[i].text)) {
        return;
    }
    auto args = arguments(t, at + 2);
    if (args.empty() || args[0].first == args[0].second)
        return;
    edits.push_back({t[args[0].first].begin, 0, "(int2)("});
    edits.push_back({t[args[0].second - 1].end, 0, ")"});
}

} // namespace

std::vector<Edit> texture1DLoadEdits(const FileContext& file, const std::set<std::string>& texture1D)
{
    std::vector<Edit> edits;
    for (size_t i = 0; i < file.tokens.size(); ++i)
        load1D(file, texture1D, edits, i);
    return edits;
}

} // namespace d3d11gl::rewriting
