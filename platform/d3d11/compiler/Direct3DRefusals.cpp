#include "platform/d3d11/compiler/Direct3DRefusals.h"

#include <algorithm>
#include <map>
#include <optional>

namespace d3d11gl {

namespace {

using rewriting::Token;

// The numbers of arguments GetDimensions of an object of this type takes
// (with and without the mipmap level it reads); none for a type that has no
// such method.
std::vector<size_t> getDimensionsCounts(const std::string& type)
{
    std::string object = type.substr(0, type.find('<'));
    while (!object.empty() && object.back() == ' ')
        object.pop_back();
    static const std::map<std::string, std::vector<size_t>> counts = {
        {"StructuredBuffer", {2}}, {"RWStructuredBuffer", {2}}, {"AppendStructuredBuffer", {2}},
        {"ConsumeStructuredBuffer", {2}}, // the count of elements and their stride
        {"ByteAddressBuffer", {1}}, {"RWByteAddressBuffer", {1}}, {"Buffer", {1}}, {"RWBuffer", {1}},
        {"Texture1D", {1, 3}}, {"Texture1DArray", {2, 4}}, {"Texture2D", {2, 4}}, {"Texture2DArray", {3, 5}},
        {"Texture3D", {3, 5}}, {"TextureCube", {2, 4}}, {"TextureCubeArray", {3, 5}}, {"Texture2DMS", {3}},
        {"Texture2DMSArray", {4}}, {"RWTexture1D", {1}}, {"RWTexture1DArray", {2}}, {"RWTexture2D", {2}},
        {"RWTexture2DArray", {3}}, {"RWTexture3D", {3}}};
    auto found = counts.find(object);
    return found == counts.end() ? std::vector<size_t>() : found->second;
}

// Whether `type` is a scalar or a vector of numbers (float, int3, vector<half, 2>).
bool isScalarOrVector(const std::string& type)
{
    if (type.rfind("vector<", 0) == 0)
        return true;
    if (rewriting::isScalarTypeName(type))
        return true;
    std::string scalar = type.substr(0, type.size() - 1);
    const char last = type.empty() ? '\0' : type.back();
    return last >= '2' && last <= '4' && rewriting::isScalarTypeName(scalar) && scalar.find('x') == std::string::npos;
}

// The type of the postfix expression [start, last]: a variable and its
// members and elements, a call of a function the program declares, or a
// constructor of a numeric type; nothing for another expression.
std::optional<std::string> typeOf(
    const std::vector<Token>& t, size_t start, size_t last, const rewriting::NameTable& names)
{
    if (start + 1 < last && t[start].kind == Token::Ident && rewriting::isPunct(t, start + 1, "(")
        && rewriting::matching(t, start + 1) == last) {
        if (isScalarOrVector(t[start].text))
            return t[start].text;
        std::string result = names.resultType(t[start].text);
        if (result.empty())
            return std::nullopt;
        return names.resolved(result);
    }
    auto declared = names.typeOf(t, start, last);
    if (!declared || !declared->dims.empty())
        return std::nullopt;
    return names.resolved(declared->type);
}

// A name made only of the letters s, t, p and q, one to four of them.
bool isTextureCoordinateSwizzle(const std::string& name)
{
    return !name.empty() && name.size() <= 4 && name.find_first_not_of("stpq") == std::string::npos;
}

// The number of arguments of the call whose "(" is at `open`.
size_t argumentCount(const std::vector<Token>& t, size_t open)
{
    if (rewriting::isPunct(t, open + 1, ")"))
        return 0;
    return rewriting::arguments(t, open).size();
}

std::string logLine(const TokenPlace& at, const std::string& text)
{
    return "ERROR: " + at.file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " + text + "\n";
}

} // namespace

std::optional<size_t> unmatchedGetDimensions(
    const std::vector<Token>& program, const rewriting::NameTable& names, size_t method)
{
    if (method < 2 || !rewriting::isPunct(program, method - 1, ".") || !rewriting::isPunct(program, method + 1, "("))
        return std::nullopt;
    const size_t start = rewriting::postfixStart(program, method - 2);
    if (start == std::string::npos)
        return std::nullopt;
    auto object = names.typeOf(program, start, method - 2);
    if (!object || !object->dims.empty())
        return std::nullopt;
    const std::vector<size_t> counts = getDimensionsCounts(names.resolved(object->type));
    const size_t given = argumentCount(program, method + 1);
    if (counts.empty() || std::find(counts.begin(), counts.end(), given) != counts.end())
        return std::nullopt;
    return given;
}

std::string refusedByDirect3D(const std::vector<Token>& program, const rewriting::NameTable& names,
    const std::function<TokenPlace(const Token&)>& place)
{
    std::string out;
    for (size_t k = 2; k < program.size(); ++k) {
        if (program[k].kind != Token::Ident || !rewriting::isPunct(program, k - 1, "."))
            continue;
        const size_t start = rewriting::postfixStart(program, k - 2);
        if (start == std::string::npos)
            continue;
        const std::string& name = program[k].text;
        if (name == "GetDimensions" && rewriting::isPunct(program, k + 1, "(")) {
            if (auto given = unmatchedGetDimensions(program, names, k))
                out += logLine(place(program[start]),
                    "X3013: 'GetDimensions': no matching " + std::to_string(*given) + " parameter intrinsic method");
        } else if (isTextureCoordinateSwizzle(name) && !rewriting::isPunct(program, k + 1, "(")) {
            auto type = typeOf(program, start, k - 2, names);
            if (type && isScalarOrVector(*type))
                out += logLine(place(program[start]), "X3018: invalid subscript '" + name + "'");
        }
    }
    return out;
}

} // namespace d3d11gl
