#include "platform/d3d11/compiler/StructConversion.h"

#include <algorithm>

namespace d3d11gl::rewriting {

bool sameMembers(const ProgramShapes& shapes, const std::string& a, const std::string& b)
{
    auto x = shapes.structs.find(a), y = shapes.structs.find(b);
    if (a == b || x == shapes.structs.end() || y == shapes.structs.end() || x->second.empty()
        || x->second.size() != y->second.size())
        return false;
    for (size_t k = 0; k < x->second.size(); ++k)
        if (x->second[k].typeName != y->second[k].typeName || x->second[k].dims != y->second[k].dims)
            return false;
    return true;
}

bool hasSameMembersAsAnother(const ProgramShapes& shapes, const std::string& type)
{
    for (const std::string& other : shapes.structOrder)
        if (sameMembers(shapes, type, other))
            return true;
    return false;
}

std::string conversionFunction(const std::string& to) { return "d3d11gl_as_" + to; }

std::string conversionDefinition(const ProgramShapes& shapes, const std::string& to, const std::string& from)
{
    std::string out = " " + to + " " + conversionFunction(to) + "(" + from + " d3d11gl_from) { ";
    if (to == from)
        return out + "return d3d11gl_from; }";
    out += to + " d3d11gl_to; ";
    const auto& target = shapes.structs.at(to);
    const auto& source = shapes.structs.at(from);
    for (size_t k = 0; k < target.size(); ++k)
        out += "d3d11gl_to." + target[k].name + " = d3d11gl_from." + source[k].name + "; ";
    return out + "return d3d11gl_to; }";
}

std::string resultTypeBefore(const std::vector<Token>& t, size_t open)
{
    size_t close = open - 1;
    if (close >= 2 && t[close].kind == Token::Ident && isPunct(t, close - 1, ":"))
        close -= 2; // a result semantic
    if (!isPunct(t, close, ")"))
        return std::string();
    size_t paren = opening(t, close);
    if (paren == std::string::npos || paren < 2 || t[paren - 1].kind != Token::Ident)
        return std::string();
    return t[paren - 2].text;
}

std::string assignedType(const std::vector<Token>& t, size_t eq, const NameTable& names)
{
    if (eq == 0)
        return std::string();
    size_t start = postfixStart(t, eq - 1);
    if (start == std::string::npos)
        return std::string();
    auto type = names.typeOf(t, start, eq - 1);
    return type && type->dims.empty() ? names.resolved(type->type) : std::string();
}

} // namespace d3d11gl::rewriting
