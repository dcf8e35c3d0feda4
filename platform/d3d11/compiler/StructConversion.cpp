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

namespace {

void wrapUntil(const std::vector<Token>& t, std::vector<Edit>& edits, size_t from, const std::string& function)
{
    const size_t end = nextOutsideGroups(t, from, {";", ","});
    if (end == std::string::npos || end == from)
        return;
    edits.push_back({t[from].begin, 0, function + "("});
    edits.push_back({t[end - 1].end, 0, ")"});
}

} // namespace

std::vector<Edit> structConversionDefinitionEdits(const FileContext& file)
{
    const std::vector<Token>& t = file.tokens;
    const ProgramShapes& shapes = file.shapes;
    std::vector<Edit> edits;
    for (size_t i = 0; i < t.size(); ++i) {
        if (!file.names.atTopLevel(i) || t[i].text != "struct" || t[i].kind != Token::Ident || i + 2 >= t.size()
            || t[i + 1].kind != Token::Ident || !isPunct(t, i + 2, "{"))
            continue;
        const std::string& type = t[i + 1].text;
        size_t close = matching(t, i + 2);
        if (close == std::string::npos || !isPunct(t, close + 1, ";") || !hasSameMembersAsAnother(shapes, type))
            continue;
        const auto& order = shapes.structOrder;
        auto self = std::find(order.begin(), order.end(), type);
        std::string text = conversionDefinition(shapes, type, type);
        for (auto other = order.begin(); other != self; ++other) {
            if (!sameMembers(shapes, type, *other))
                continue;
            text += conversionDefinition(shapes, type, *other);
            text += conversionDefinition(shapes, *other, type);
        }
        edits.push_back({t[close + 1].end, 0, text});
    }
    return edits;
}

const StructField* soleArrayMember(const ProgramShapes& shapes, const std::string& type)
{
    auto found = shapes.structs.find(type);
    if (found == shapes.structs.end() || found->second.size() != 1 || found->second.front().dims.empty())
        return nullptr;
    return &found->second.front();
}

namespace {

// Direct3D assigns a structure whose one member is an array to an array of
// that member's type and length, and such an array to the structure: the
// member is named on the structure's side of the "=" at `eq`.
void arrayMemberEdits(const std::vector<Token>& t, size_t eq, const FileContext& file, std::vector<Edit>& edits)
{
    const size_t last = nextOutsideGroups(t, eq + 1, {";", ","});
    if (eq == 0 || last == std::string::npos || last == eq + 1 || postfixStart(t, last - 1) != eq + 1)
        return;
    size_t start = postfixStart(t, eq - 1);
    if (start == std::string::npos)
        return;
    auto to = file.names.typeOf(t, start, eq - 1);
    auto from = file.names.typeOf(t, eq + 1, last - 1);
    if (!to || !from)
        return;
    auto matches = [&file](const StructField* member, const DeclaredName& array) {
        return member && !array.dims.empty() && member->dims == array.dims
            && file.names.resolved(member->typeName) == file.names.resolved(array.type);
    };
    if (from->dims.empty()) {
        const StructField* member = soleArrayMember(file.shapes, file.names.resolved(from->type));
        if (matches(member, *to))
            edits.push_back({t[last - 1].end, 0, "." + member->name});
    } else if (to->dims.empty()) {
        const StructField* member = soleArrayMember(file.shapes, file.names.resolved(to->type));
        if (matches(member, *from))
            edits.push_back({t[eq - 1].end, 0, "." + member->name});
    }
}

} // namespace

std::vector<Edit> convertedStructureEdits(
    const FileContext& file, int line, SourceRewriter::Conversion kind, const std::string& function)
{
    const std::vector<Token>& t = file.tokens;
    const ProgramShapes& shapes = file.shapes;
    std::vector<Edit> edits;
    std::string result; // the result type of the function being read
    const std::vector<FunctionSpan>& functions = file.names.functionSpans();
    auto around = functions.begin(); // the first whose body does not end before the token read
    for (size_t i = 0; i < t.size(); ++i) {
        while (around != functions.end() && (around->body == std::string::npos || around->end < i))
            ++around;
        const bool inBody = around != functions.end() && around->body <= i && i <= around->end;
        result = inBody && around->open >= 2 ? t[around->open - 2].text : std::string();
        const bool inside = !file.names.atTopLevel(i);
        if (t[i].line != line)
            continue;
        auto convertible = [&shapes](const std::string& type) { return hasSameMembersAsAnother(shapes, type); };
        if (kind == SourceRewriter::Conversion::Return && inside && t[i].text == "return"
            && t[i].kind == Token::Ident && convertible(result)) {
            wrapUntil(t, edits, i + 1, conversionFunction(result));
        } else if (kind == SourceRewriter::Conversion::Assignment && isPunct(t, i, "=") && inside) {
            size_t before = edits.size();
            arrayMemberEdits(t, i, file, edits);
            std::string type = assignedType(t, i, file.names);
            if (edits.size() == before && convertible(type))
                wrapUntil(t, edits, i + 1, conversionFunction(type));
        } else if (kind == SourceRewriter::Conversion::Arguments && t[i].kind == Token::Ident
            && t[i].text == function && isPunct(t, i + 1, "(") && !(i > 0 && isPunct(t, i - 1, "."))) {
            auto found = file.facts.functions.find(function);
            if (found == file.facts.functions.end() || found->second.empty())
                continue;
            const auto& parameters = found->second.front();
            auto args = arguments(t, i + 1);
            for (size_t a = 0; a < args.size() && a < parameters.size(); ++a) {
                if (parameters[a].isOutput || !convertible(parameters[a].typeName)
                    || args[a].first == args[a].second)
                    continue;
                edits.push_back({t[args[a].first].begin, 0, conversionFunction(parameters[a].typeName) + "("});
                edits.push_back({t[args[a].second - 1].end, 0, ")"});
            }
        }
    }
    return edits;
}

} // namespace d3d11gl::rewriting
