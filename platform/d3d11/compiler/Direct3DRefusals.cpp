#include "platform/d3d11/compiler/Direct3DRefusals.h"

#include <optional>

namespace d3d11gl {

namespace {

using rewriting::Token;

// The number of arguments GetDimensions of a buffer of this type takes, or 0
// for a type whose method glslang checks itself (a texture) or that is none.
size_t getDimensionsArguments(const std::string& type)
{
    std::string object = type.substr(0, type.find('<'));
    while (!object.empty() && object.back() == ' ')
        object.pop_back();
    if (object == "StructuredBuffer" || object == "RWStructuredBuffer" || object == "AppendStructuredBuffer"
        || object == "ConsumeStructuredBuffer")
        return 2; // the count of elements and their stride
    if (object == "ByteAddressBuffer" || object == "RWByteAddressBuffer" || object == "Buffer" || object == "RWBuffer")
        return 1;
    return 0;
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
            auto object = names.typeOf(program, start, k - 2);
            size_t wanted = object && object->dims.empty() ? getDimensionsArguments(names.resolved(object->type)) : 0;
            size_t given = argumentCount(program, k + 1);
            if (wanted > 0 && given != wanted)
                out += logLine(place(program[start]),
                    "X3013: 'GetDimensions': no matching " + std::to_string(given) + " parameter intrinsic method");
        } else if (isTextureCoordinateSwizzle(name) && !rewriting::isPunct(program, k + 1, "(")) {
            auto type = typeOf(program, start, k - 2, names);
            if (type && isScalarOrVector(*type))
                out += logLine(place(program[start]), "X3018: invalid subscript '" + name + "'");
        }
    }
    return out;
}

} // namespace d3d11gl
