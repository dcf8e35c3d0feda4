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

std::string assignedType(const std::vector<Token>& t, size_t eq, size_t body, const SourceFacts& facts,
    const ProgramShapes& shapes)
{
    std::vector<std::string> path;
    size_t k = eq;
    while (k >= 1) {
        size_t last = k - 1;
        while (isPunct(t, last, "]")) {
            size_t open = opening(t, last);
            if (open == std::string::npos || open == 0)
                return std::string();
            last = open - 1;
        }
        if (t[last].kind != Token::Ident)
            return std::string();
        path.insert(path.begin(), t[last].text);
        k = last;
        if (k >= 2 && isPunct(t, k - 1, "."))
            --k;
        else
            break;
    }
    if (path.empty())
        return std::string();
    if (k >= 1 && t[k - 1].kind == Token::Ident && path.size() == 1 && t[k - 1].text != "return")
        return t[k - 1].text; // a declaration
    std::string type;
    // The nearest declaration of the name before it in the function,
    // its parameters included.
    size_t from = k;
    if (body != std::string::npos && body > 0) {
        size_t close = body - 1;
        if (close >= 2 && t[close].kind == Token::Ident && isPunct(t, close - 1, ":"))
            close -= 2; // a result semantic
        size_t open = isPunct(t, close, ")") ? opening(t, close) : std::string::npos;
        from = open == std::string::npos ? body : open;
    }
    for (size_t d = k; d-- > from;) {
        if (t[d].kind == Token::Ident && t[d].text == path[0] && d > 0 && t[d - 1].kind == Token::Ident
            && d + 1 < t.size()
            && (isPunct(t, d + 1, ";") || isPunct(t, d + 1, "=") || isPunct(t, d + 1, ",")
                || isPunct(t, d + 1, ")") || isPunct(t, d + 1, "[") || isPunct(t, d + 1, ":"))) {
            type = t[d - 1].text;
            break;
        }
    }
    if (type.empty()) {
        auto global = facts.variables.find(path[0]);
        if (global == facts.variables.end())
            return std::string();
        type = global->second.typeName;
    }
    for (size_t m = 1; m < path.size(); ++m) {
        auto found = shapes.structs.find(type);
        if (found == shapes.structs.end())
            return std::string();
        auto field = std::find_if(found->second.begin(), found->second.end(),
            [&](const StructField& f) { return f.name == path[m]; });
        if (field == found->second.end())
            return std::string();
        type = field->typeName;
    }
    return type;
}

} // namespace d3d11gl::rewriting
