#include "platform/d3d11/compiler/Texture1DLoads.h"

#include "platform/d3d11/compiler/NameTable.h"

namespace d3d11gl::rewriting {

namespace {

void load1D(const FileContext& file, const std::set<std::string>& texture1D, std::vector<Edit>& edits, size_t i)
{
    const std::vector<Token>& t = file.tokens;
    if (i < 2 || t[i].kind != Token::Ident || t[i].text != "Load" || !isPunct(t, i - 1, ".") || !isPunct(t, i + 1, "("))
        return;
    const size_t start = postfixStart(t, i - 2);
    if (start == std::string::npos)
        return;
    // The texture where it stands, as the table of names gives it: a
    // parameter or local of another type hides a global Texture1D, and one
    // of its own is one, as is an element of an array of them. A name the
    // table holds no single declaration of is one where the declaration
    // scan found a global Texture1D.
    if (auto declared = file.names.typeOf(t, start, i - 2)) {
        std::string type = file.names.resolved(declared->type);
        type = type.substr(0, type.find_first_of("< "));
        if ((type == "Buffer" || type == "RWBuffer") && declared->dims.empty()) {
            // A buffer's location is an int; Direct3D takes the first
            // component of a vector (and converts a float), which glslang
            // matches to no overload.
            auto args = arguments(t, i + 1);
            if (!args.empty() && args[0].first != args[0].second) {
                edits.push_back({t[args[0].first].begin, 0, "(int)("});
                edits.push_back({t[args[0].second - 1].end, 0, ")"});
            }
            return;
        }
        if (type != "Texture1D" || !declared->dims.empty())
            return;
    } else if (file.names.variable(t[start].text, start) || !texture1D.count(t[start].text)
        || !(isPunct(t, start + 1, ".") || isPunct(t, start + 1, "["))) {
        return;
    }
    auto args = arguments(t, i + 1);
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
