#include "platform/d3d11/compiler/Redefinitions.h"

#include "platform/d3d11/compiler/Declarators.h"
#include "platform/d3d11/compiler/RefusalLines.h"

#include <algorithm>
#include <set>

namespace d3d11gl {

namespace {

std::string redefinition(const TokenPlace& at, const std::string& name)
{
    return logLine(at, "X3003: redefinition of '" + name + "'");
}

} // namespace

std::string redefinitionsRefused(const std::vector<rewriting::Token>& program, const rewriting::NameTable& names,
    const std::function<TokenPlace(const rewriting::Token&)>& place)
{
    // The globals' names, those of the buffers' members among them, in the
    // order of the program.
    std::vector<size_t> globals;
    for (size_t k = 0; k < program.size(); ++k)
        if (names.declaresGlobal(k))
            globals.push_back(k);
    for (const rewriting::BufferMember& member : names.bufferMembers())
        for (const Declarator& d : declarators(program, member.first, member.last))
            globals.push_back(d.name);
    std::sort(globals.begin(), globals.end());
    std::string out;
    std::set<std::string> seen;
    for (size_t k : globals)
        if (!seen.insert(program[k].text).second)
            out += redefinition(place(program[k]), program[k].text);
    // A structure defined twice.
    std::set<std::string> structures;
    for (size_t k = 0; k + 2 < program.size(); ++k)
        if (program[k].text == "struct" && program[k + 1].kind == rewriting::Token::Ident
            && rewriting::isPunct(program, k + 2, "{") && !structures.insert(program[k + 1].text).second)
            out += redefinition(place(program[k + 1]), program[k + 1].text);
    for (const auto& [structure, members] : structureMembers(program)) {
        std::set<std::string> memberNames;
        for (const Declarator& d : members)
            if (!memberNames.insert(program[d.name].text).second)
                out += redefinition(place(program[d.name]), program[d.name].text);
    }
    return out;
}

} // namespace d3d11gl
