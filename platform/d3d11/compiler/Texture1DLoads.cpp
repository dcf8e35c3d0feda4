#include "platform/d3d11/compiler/Texture1DLoads.h"

#include "platform/d3d11/compiler/NameTable.h"

namespace d3d11gl::rewriting {

namespace {

// True when the name at `i` is a Texture1D where it stands: a local or
// parameter of that type, or else one of the program's globals `texture1D`.
bool isTexture1D(const FileContext& file, const std::set<std::string>& texture1D, size_t i)
{
    const std::vector<Token>& t = file.tokens;
    if (const DeclaredName* declared = file.names.variable(t[i].text, i)) {
        std::string type;
        for (char c : file.names.resolved(declared->type))
            if (c != ' ')
                type += c;
        return type == "Texture1D" || type.rfind("Texture1D<", 0) == 0;
    }
    return texture1D.count(t[i].text) != 0;
}

void load1D(const FileContext& file, const std::set<std::string>& texture1D, std::vector<Edit>& edits, size_t i)
{
    const std::vector<Token>& t = file.tokens;
    if (t[i].kind != Token::Ident || (i > 0 && isPunct(t, i - 1, "."))
        || (!isPunct(t, i + 1, ".") && !isPunct(t, i + 1, "[")))
        return;
    if (!isTexture1D(file, texture1D, i))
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
