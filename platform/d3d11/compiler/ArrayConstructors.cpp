#include "platform/d3d11/compiler/ConstructRewrites.h"

#include "platform/d3d11/compiler/RewriteStep.h"

namespace d3d11gl {

using rewriting::Edit;
using rewriting::Token;
using rewriting::isPunct;

namespace {

// `name.a, name.b, ...`: the members of `name`, a variable of structure
// `type` whose members are scalars and vectors (no arrays) of `components`
// scalars in all, in the order Direct3D flattens them; empty for another
// variable.
std::string structureMembers(
    const rewriting::NameTable& names, const std::string& name, const std::string& type, size_t components)
{
    for (const auto& [structure, members] : names.plainStructures()) {
        if (structure != type)
            continue;
        std::string out;
        size_t count = 0;
        for (const rewriting::StructureMember& member : members) {
            const std::string memberType = names.resolved(member.declared.type);
            const size_t n = rewriting::componentCount(memberType);
            if (n == 0 || !member.declared.dims.empty() || memberType.find('x') != std::string::npos)
                return std::string();
            count += n;
            out += (out.empty() ? "" : ", ") + name + "." + member.name;
        }
        return count == components ? out : std::string();
    }
    return std::string();
}

} // namespace

std::vector<Edit> arrayConstructorEdits(const rewriting::FileContext& file)
{
    const std::vector<Token>& t = file.tokens;
    std::vector<Edit> edits;
    for (size_t k = 0; k + 3 < t.size(); ++k) {
        if (t[k].kind != Token::Ident || !isPunct(t, k + 1, "(") || t[k + 2].kind != Token::Ident
            || !isPunct(t, k + 3, ")") || (k > 0 && isPunct(t, k - 1, ".")))
            continue;
        const size_t components = rewriting::componentCount(t[k].text);
        if (components < 2 || t[k].text.find('x') != std::string::npos)
            continue; // a vector's constructor
        const rewriting::DeclaredName* array = file.names.variable(t[k + 2].text, k + 2);
        if (!array)
            continue;
        std::string elements;
        if (array->dims.empty()) {
            elements = structureMembers(file.names, t[k + 2].text, file.names.resolved(array->type), components);
        } else if (array->dims.size() == 1 && array->dims[0] == int(components)
            && rewriting::componentCount(file.names.resolved(array->type)) == 1) {
            for (size_t i = 0; i < components; ++i)
                elements += (i ? ", " : "") + t[k + 2].text + "[" + std::to_string(i) + "]";
        }
        if (elements.empty())
            continue;
        edits.push_back({t[k + 2].begin, t[k + 2].end - t[k + 2].begin, elements});
        k += 3;
    }
    return edits;
}

} // namespace d3d11gl
