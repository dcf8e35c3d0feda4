#include "platform/d3d11/compiler/Direct3DRefusals.h"

#include "platform/d3d11/compiler/ArgumentTypes.h"
#include "platform/d3d11/compiler/BufferStatics.h"
#include "platform/d3d11/compiler/IntrinsicNames.h"
#include "platform/d3d11/compiler/RefusalLines.h"
#include "platform/d3d11/compiler/SamplerArrays.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <set>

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
    const char last = type.empty() ? '\0' : type.back();
    return last >= '2' && last <= '4' && rewriting::isScalarTypeName(type.substr(0, type.size() - 1));
}

// Whether `type` is a matrix of numbers (float4x4, int2x3, matrix<half, 2, 2>).
bool isMatrix(const std::string& type)
{
    if (type == "matrix" || type.rfind("matrix<", 0) == 0)
        return true;
    const size_t n = type.size();
    return n > 3 && type[n - 2] == 'x' && type[n - 1] >= '1' && type[n - 1] <= '4' && type[n - 3] >= '1'
        && type[n - 3] <= '4' && rewriting::isScalarTypeName(type.substr(0, n - 3));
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

// Whether `type` is that of an object: a texture, a buffer, a sampler.
bool isObjectType(const std::string& type)
{
    static const char* const objects[] = {"Texture", "RWTexture", "Buffer", "RWBuffer", "StructuredBuffer",
        "RWStructuredBuffer", "AppendStructuredBuffer", "ConsumeStructuredBuffer", "ByteAddressBuffer",
        "RWByteAddressBuffer", "SamplerState", "SamplerComparisonState"};
    for (const char* object : objects)
        if (type.rfind(object, 0) == 0)
            return true;
    return false;
}

// The number of arguments of the call of the intrinsic function at token
// `k` when one of them is an object, which no intrinsic of Shader Model 4
// and 5 takes but the Direct3D 9 texture functions (tex2D...).
std::optional<size_t> objectArgumentOfIntrinsic(
    const std::vector<Token>& t, const rewriting::NameTable& names, size_t k)
{
    if (t[k].kind != Token::Ident || !isIntrinsicName(t[k].text) || t[k].text.rfind("tex", 0) == 0
        || !rewriting::isPunct(t, k + 1, "(") || (k > 0 && rewriting::isPunct(t, k - 1, "."))
        || names.function(t[k].text))
        return std::nullopt;
    const std::vector<std::pair<size_t, size_t>> arguments = rewriting::arguments(t, k + 1);
    for (const auto& [begin, end] : arguments) {
        if (end != begin + 1 || t[begin].kind != Token::Ident)
            continue;
        const rewriting::DeclaredName* variable = names.variable(t[begin].text, begin);
        if (variable && variable->dims.empty() && isObjectType(names.resolved(variable->type)))
            return arguments.size();
    }
    return std::nullopt;
}

// Rows and columns of a matrix type "floatRxC" (any element type, any
// size from 1x1); nothing for another type.
std::optional<std::pair<int, int>> matrixShape(const std::string& type)
{
    if (!isMatrix(type) || type.rfind("matrix", 0) == 0)
        return std::nullopt;
    const size_t n = type.size();
    return std::pair<int, int>(type[n - 3] - '0', type[n - 1] - '0');
}

// The number of arguments of the call of the intrinsic function at token
// `k` when Direct3D has no overload of it for their shapes: a function of
// vectors (dot, length, normalize...) given a matrix of any shape, one of
// single rows and columns too; or a function of each component (lerp,
// smoothstep, step, ldexp...) given a matrix of several rows and columns
// beside a vector (of one component too: float1 is no scalar), which neither
// converts to.
std::optional<size_t> matrixArgumentOfIntrinsic(
    const std::vector<Token>& t, const rewriting::NameTable& names, size_t k)
{
    static const std::set<std::string> ofVectors
        = {"dot", "length", "distance", "normalize", "reflect", "refract", "cross", "faceforward"};
    static const std::set<std::string> ofComponents
        = {"lerp", "smoothstep", "step", "clamp", "min", "max", "ldexp"};
    if (t[k].kind != Token::Ident || (!ofVectors.count(t[k].text) && !ofComponents.count(t[k].text))
        || !rewriting::isPunct(t, k + 1, "(") || (k > 0 && rewriting::isPunct(t, k - 1, "."))
        || names.function(t[k].text) || names.variable(t[k].text, k))
        return std::nullopt;
    const std::vector<std::pair<size_t, size_t>> arguments = rewriting::arguments(t, k + 1);
    bool matrix = false, vector = false;
    for (const auto& [begin, end] : arguments) {
        auto type = end > begin ? typeOfArgument(t, names, begin, end) : std::nullopt;
        if (!type)
            continue;
        if (auto shape = matrixShape(*type)) {
            if (ofVectors.count(t[k].text))
                return arguments.size();
            matrix = matrix || (shape->first > 1 && shape->second > 1);
        } else if (components(*type) > 1
            || (type->size() > 1 && type->back() == '1'
                && rewriting::isScalarTypeName(type->substr(0, type->size() - 1)))) {
            vector = true; // float1 too: a vector, not a scalar
        }
    }
    return matrix && vector ? std::optional<size_t>(arguments.size()) : std::nullopt;
}

// The number of arguments of the call of the texture method at token
// `method` when its sampler is of the other kind: a comparison sampler given
// to Sample or Gather, a plain one to SampleCmp or GatherCmp.
std::optional<size_t> samplerOfTheOtherKind(
    const std::vector<Token>& t, const rewriting::NameTable& names, size_t method)
{
    static const std::set<std::string> plain = {"Sample", "SampleBias", "SampleGrad", "SampleLevel", "Gather",
        "GatherRed", "GatherGreen", "GatherBlue", "GatherAlpha", "CalculateLevelOfDetail",
        "CalculateLevelOfDetailUnclamped"};
    static const std::set<std::string> comparing = {"SampleCmp", "SampleCmpLevelZero", "GatherCmp", "GatherCmpRed",
        "GatherCmpGreen", "GatherCmpBlue", "GatherCmpAlpha"};
    const std::string& name = t[method].text;
    if ((!plain.count(name) && !comparing.count(name)) || !rewriting::isPunct(t, method + 1, "("))
        return std::nullopt;
    const size_t start = rewriting::postfixStart(t, method - 2);
    auto object = start == std::string::npos ? std::nullopt : names.typeOf(t, start, method - 2);
    if (!object || !object->dims.empty() || names.resolved(object->type).rfind("Texture", 0) != 0)
        return std::nullopt;
    const std::vector<std::pair<size_t, size_t>> arguments = rewriting::arguments(t, method + 1);
    if (arguments.empty() || t[arguments[0].first].kind != Token::Ident)
        return std::nullopt;
    auto sampler = names.typeOf(t, arguments[0].first, arguments[0].second - 1);
    if (!sampler || !sampler->dims.empty())
        return std::nullopt;
    const std::string type = names.resolved(sampler->type);
    const bool wrong = (plain.count(name) && type == "SamplerComparisonState")
        || (comparing.count(name) && type == "SamplerState");
    return wrong ? std::optional<size_t>(arguments.size()) : std::nullopt;
}

// The number of arguments of the call of Load at token `method` when its
// location is a vector of fewer components than the object's takes (a
// Texture2D's three: x, y and the mipmap level), which no overload of it takes.
std::optional<size_t> shortLoadLocation(const std::vector<Token>& t, const rewriting::NameTable& names, size_t method)
{
    static const std::map<std::string, size_t> locations = {{"Buffer", 1}, {"Texture1D", 2}, {"Texture1DArray", 3},
        {"Texture2D", 3}, {"Texture2DArray", 4}, {"Texture3D", 4}, {"Texture2DMS", 2}, {"Texture2DMSArray", 3},
        {"RWBuffer", 1}, {"RWTexture1D", 1}, {"RWTexture1DArray", 2}, {"RWTexture2D", 2}, {"RWTexture2DArray", 3},
        {"RWTexture3D", 3}};
    if (method < 2 || t[method].text != "Load" || !rewriting::isPunct(t, method + 1, "("))
        return std::nullopt;
    const size_t start = rewriting::postfixStart(t, method - 2);
    auto object = start == std::string::npos ? std::nullopt : names.typeOf(t, start, method - 2);
    if (!object || !object->dims.empty())
        return std::nullopt;
    std::string type = names.resolved(object->type);
    type = type.substr(0, type.find('<'));
    while (!type.empty() && type.back() == ' ')
        type.pop_back();
    const auto needed = locations.find(type);
    const std::vector<std::pair<size_t, size_t>> arguments = rewriting::arguments(t, method + 1);
    if (needed == locations.end() || arguments.empty())
        return std::nullopt;
    auto location = typeOfArgument(t, names, arguments[0].first, arguments[0].second);
    const size_t given = location ? components(*location) : 0;
    // A scalar stands for every component (Load(0)); a vector of fewer converts to none.
    return given > 1 && given < needed->second ? std::optional<size_t>(arguments.size()) : std::nullopt;
}

// The object's type and the components its subscript takes, where the
// subscript `[` at `open` reads an element of a texture or buffer (not an
// array of them) with a vector of another number of components: a
// Texture2D's `t[uint3(...)]`, which no overload of its operator takes.
struct Subscript {
    std::string type;
    size_t given = 0, taken = 0;
};
std::optional<Subscript> mismatchedSubscript(
    const std::vector<Token>& t, const rewriting::NameTable& names, size_t open)
{
    static const std::map<std::string, size_t> locations = {{"Buffer", 1}, {"Texture1D", 1}, {"Texture1DArray", 2},
        {"Texture2D", 2}, {"Texture2DArray", 3}, {"Texture3D", 3}, {"Texture2DMS", 2}, {"Texture2DMSArray", 3},
        {"RWBuffer", 1}, {"RWTexture1D", 1}, {"RWTexture1DArray", 2}, {"RWTexture2D", 2}, {"RWTexture2DArray", 3},
        {"RWTexture3D", 3}};
    if (open < 1 || !rewriting::isPunct(t, open, "[") || !rewriting::endsOperand(t[open - 1]))
        return std::nullopt;
    const size_t close = rewriting::matching(t, open);
    const size_t start = rewriting::postfixStart(t, open - 1);
    if (close == std::string::npos || start == std::string::npos || close == open + 1)
        return std::nullopt;
    auto object = names.typeOf(t, start, open - 1);
    if (!object || !object->dims.empty())
        return std::nullopt;
    std::string type = names.resolved(object->type);
    type = type.substr(0, type.find('<'));
    while (!type.empty() && type.back() == ' ')
        type.pop_back();
    const auto needed = locations.find(type);
    if (needed == locations.end())
        return std::nullopt;
    auto location = typeOfArgument(t, names, open + 1, close);
    const size_t given = location ? components(*location) : 0;
    if (given <= 1 || given == needed->second)
        return std::nullopt;
    return Subscript{type, given, needed->second};
}

// Whether the "[" at `open` indexes an array, a vector or a matrix with a
// value that is no scalar: a vector (of one component too, `int1`) or a
// matrix. Only textures and buffers take a location of several components.
bool vectorIndex(const std::vector<Token>& t, const rewriting::NameTable& names, size_t open)
{
    if (open < 1 || !rewriting::isPunct(t, open, "[") || !rewriting::endsOperand(t[open - 1]) || names.declares(open - 1))
        return false;
    const size_t close = rewriting::matching(t, open);
    const size_t start = rewriting::postfixStart(t, open - 1);
    if (close == std::string::npos || start == std::string::npos || close == open + 1)
        return false;
    auto object = names.typeOf(t, start, open - 1);
    if (!object)
        return false;
    const std::string type = names.resolved(object->type);
    if (object->dims.empty() && !isMatrix(type) && components(type) < 2)
        return false;
    auto index = typeOfArgument(t, names, open + 1, close);
    if (!index)
        return false;
    const bool oneComponent = index->size() > 1 && index->back() == '1'
        && rewriting::isScalarTypeName(index->substr(0, index->size() - 1));
    return components(*index) > 1 || oneComponent || isMatrix(*index);
}

// Whether `type` is a scalar or vector of floating-point numbers.
// Whether `type` is a scalar, vector or matrix of floating-point numbers
// ("float", "half3", "double2x2", "min16float4x3").
bool isFloatingPoint(const std::string& type)
{
    for (const char* base : {"float", "half", "double", "min16float", "min10float"}) {
        const std::string b = base;
        if (type.compare(0, b.size(), b) != 0)
            continue;
        const std::string shape = type.substr(b.size());
        auto count = [](char c) { return c >= '1' && c <= '4'; };
        return shape.empty() || (shape.size() == 1 && count(shape[0]))
            || (shape.size() == 3 && count(shape[0]) && shape[1] == 'x' && count(shape[2]));
    }
    return false;
}

// Where the operand of the bitwise or shift operator at `op` that is known
// to be of floating-point numbers begins; npos when neither is.
size_t floatingOperandOfABitwiseOperator(const std::vector<Token>& t, const rewriting::NameTable& names, size_t op)
{
    static const std::set<std::string> operators = {"&", "|", "^", "<<", ">>", "&=", "|=", "^=", "<<=", ">>="};
    if (t[op].kind != Token::Punct || !operators.count(t[op].text) || op == 0)
        return std::string::npos;
    // The left operand, when a postfix expression ends right before and no
    // cast or `!` stands before it: `(uint)c.r << 16` shifts an integer, a
    // cast binding tighter than any binary operator.
    const size_t left = rewriting::postfixStart(t, op - 1);
    const bool converted
        = left != std::string::npos && left > 0 && (rewriting::isPunct(t, left - 1, ")") || rewriting::isPunct(t, left - 1, "!"));
    if (left != std::string::npos && !converted && rewriting::endsOperand(t[op - 1])) {
        auto type = typeOfArgument(t, names, left, op);
        if (type && isFloatingPoint(*type))
            return left;
    }
    // The right operand, when a postfix expression of a name or a number
    // begins right after.
    const bool named = op + 1 < t.size() && (t[op + 1].kind == Token::Ident || t[op + 1].kind == Token::Number);
    const size_t last = named ? rewriting::postfixEnd(t, op + 1) : std::string::npos;
    const size_t right = last == std::string::npos ? last : last + 1;
    if (right != std::string::npos) {
        auto type = typeOfArgument(t, names, op + 1, right);
        if (type && isFloatingPoint(*type))
            return op + 1;
    }
    return std::string::npos;
}

// Whether token `k` is a geometry primitive type (`line float4 v[2]`)
// declaring anything but a parameter of a function.
bool isMisplacedPrimitiveType(const std::vector<Token>& t, const rewriting::NameTable& names, size_t k)
{
    static const std::set<std::string> primitives = {"point", "line", "triangle", "lineadj", "triangleadj"};
    if (t[k].kind != Token::Ident || !primitives.count(t[k].text) || k + 2 >= t.size()
        || t[k + 1].kind != Token::Ident || t[k + 2].kind != Token::Ident || names.variable(t[k].text, k))
        return false;
    for (const rewriting::FunctionSpan& f : names.functionSpans())
        if (f.open < k && k < f.close)
            return false;
    return true;
}

// Whether `type` is a scalar or vector of integers.
bool isIntegral(const std::string& type)
{
    std::string scalar = type;
    if (components(type) > 1)
        scalar.pop_back();
    return scalar == "int" || scalar == "uint" || scalar == "dword" || scalar == "min16int" || scalar == "min12int"
        || scalar == "min16uint" || scalar == "int1" || scalar == "uint1";
}

// Whether the token at `op` is a division or remainder of integers by a
// literal zero (`5 / 0`, `i %= 0u`), which Direct3D's compiler refuses
// (and glslang folds to a number of its own).
bool integerDivisionByLiteralZero(const std::vector<Token>& t, const rewriting::NameTable& names, size_t op)
{
    static const std::set<std::string> operators = {"/", "%", "/=", "%="};
    if (t[op].kind != Token::Punct || !operators.count(t[op].text) || op == 0 || op + 1 >= t.size()
        || t[op + 1].kind != Token::Number)
        return false;
    const std::string& divisor = t[op + 1].text;
    const bool hex = divisor.size() > 1 && (divisor[1] == 'x' || divisor[1] == 'X');
    const size_t digits = hex ? 2 : 0;
    const std::string value = divisor.substr(digits, divisor.find_first_of("uUlL", digits) - digits);
    if (value.empty() || value.find_first_not_of('0') != std::string::npos
        || (!hex && divisor.find_first_of(".eEfFhH") != std::string::npos))
        return false;
    if (op + 2 < t.size() && (rewriting::isPunct(t, op + 2, "[") || rewriting::isPunct(t, op + 2, ".")))
        return false;
    const size_t left = rewriting::postfixStart(t, op - 1);
    if (left == std::string::npos || !rewriting::endsOperand(t[op - 1])
        || (left > 0 && rewriting::isPunct(t, left - 1, ")")))
        return false;
    auto type = typeOfArgument(t, names, left, op);
    return type && isIntegral(*type);
}

// Whether the call at token `k` is of a barrier that synchronizes a
// thread group or waits for its shared memory, which only a compute stage
// has (DeviceMemoryBarrier alone is every stage's).
bool isComputeBarrier(const std::vector<Token>& t, const rewriting::NameTable& names, size_t k)
{
    static const std::set<std::string> barriers = {"GroupMemoryBarrier", "GroupMemoryBarrierWithGroupSync",
        "AllMemoryBarrier", "AllMemoryBarrierWithGroupSync", "DeviceMemoryBarrierWithGroupSync"};
    return t[k].kind == Token::Ident && barriers.count(t[k].text) && rewriting::isPunct(t, k + 1, "(")
        && !(k > 0 && rewriting::isPunct(t, k - 1, ".")) && !names.function(t[k].text);
}

// The object type (a texture, a sampler, a buffer) that the element of the
// structured buffer declared at token `k` (`RWStructuredBuffer<Texture2D>`,
// or a structure with such a member) holds; empty when it holds none.
std::string objectInStructuredBuffer(const std::vector<Token>& t, const rewriting::NameTable& names, size_t k)
{
    static const std::set<std::string> structured = {"StructuredBuffer", "RWStructuredBuffer",
        "AppendStructuredBuffer", "ConsumeStructuredBuffer"};
    if (t[k].kind != Token::Ident || !structured.count(t[k].text) || !rewriting::isPunct(t, k + 1, "<")
        || (k > 0 && rewriting::isPunct(t, k - 1, ".")))
        return {};
    const size_t close = rewriting::angleClosing(t, k + 1);
    size_t first = k + 2;
    if (close == std::string::npos || first >= close)
        return {};
    if (t[first].text == "struct")
        ++first;
    if (first + 1 != close || t[first].kind != Token::Ident)
        return {};
    const std::string element = names.resolved(t[first].text);
    if (isObjectType(element))
        return element;
    for (const auto& [name, members] : names.plainStructures())
        if (name == element)
            for (const rewriting::StructureMember& m : members)
                if (isObjectType(names.resolved(m.declared.type)))
                    return names.resolved(m.declared.type);
    return {};
}

// Whether the global `name` declared at token `at` is declared `static`
// (its statement, back to the "; " or "}" before it, holds the word).
bool declaredStatic(const std::vector<Token>& t, size_t at)
{
    for (size_t k = at; k-- > 0;) {
        if (rewriting::isPunct(t, k, ";") || rewriting::isPunct(t, k, "}") || rewriting::isPunct(t, k, "{"))
            return false;
        if (t[k].kind == Token::Ident && t[k].text == "static")
            return true;
    }
    return false;
}

// For each default value of a global variable or a buffer member of
// numbers or structures (the initializer of one that is not static), the
// first name in it that the program declares nowhere, NULL (the value of
// an object) among them, and the variable initialized. The compile keeps
// default values for the buffers' contents and out of the parsed program,
// so nothing else reads their names.
std::vector<std::pair<size_t, size_t>> undeclaredNamesInDefaultValues(
    const std::vector<Token>& t, const rewriting::NameTable& names)
{
    std::vector<std::pair<size_t, size_t>> out;
    for (const rewriting::GlobalInitializer& g : names.initializers()) {
        if (g.isStatic || g.end > t.size() || g.name >= t.size())
            continue;
        const rewriting::DeclaredName* declared = names.variable(t[g.name].text, g.name + 1);
        if (!declared)
            continue;
        std::string type = names.resolved(declared->type);
        type = type.substr(0, type.find_first_of("< "));
        if (!(rewriting::isNumericTypeName(type) || type == "vector" || type == "matrix" || names.declaresType(type)))
            continue;
        for (size_t k = g.assign + 1; k < g.end; ++k) {
            const std::string& word = t[k].text;
            if (t[k].kind != Token::Ident || rewriting::isPunct(t, k - 1, ".") || rewriting::isPunct(t, k + 1, "(")
                || rewriting::isPunct(t, k + 1, "<") || word == "true" || word == "false"
                || rewriting::isNumericTypeName(word) || names.declaresType(word) || isIntrinsicName(word)
                || names.variable(word, k) || names.function(word))
                continue;
            out.emplace_back(k, g.name);
            break;
        }
    }
    return out;
}

// For each default value of a global variable or a buffer member (the
// initializer of one that is not static) that names another such variable,
// whose value is only known when the program runs: the token of that name
// and the variable initialized. Direct3D takes literal expressions there,
// and static constants.
std::vector<std::pair<size_t, size_t>> variablesInDefaultValues(const std::vector<Token>& t, const rewriting::NameTable& names)
{
    std::vector<std::pair<size_t, size_t>> out;
    for (const rewriting::GlobalInitializer& g : names.initializers()) {
        if (g.isStatic || g.end > t.size())
            continue;
        for (size_t k = g.assign + 1; k < g.end; ++k) {
            if (t[k].kind != Token::Ident || rewriting::isPunct(t, k - 1, ".") || rewriting::isPunct(t, k + 1, "(")
                || !names.variable(t[k].text, k) || names.localDeclaration(t[k].text, k) != std::string::npos)
                continue;
            size_t declared = std::string::npos;
            for (size_t j = 0; j < t.size() && declared == std::string::npos; ++j)
                if (t[j].text == t[k].text && names.declares(j) && j != k)
                    declared = j;
            if (declared == std::string::npos || declaredStatic(t, declared))
                continue;
            out.emplace_back(k, g.name);
            break;
        }
    }
    return out;
}

// The element type of a scalar, vector or matrix type ("float3" float,
// "int2x2" int, "float" float); "" for another type.
std::string elementOf(const std::string& type)
{
    if (components(type) == 0 && !matrixShape(type))
        return std::string();
    size_t end = type.size();
    while (end > 0 && (std::isdigit(static_cast<unsigned char>(type[end - 1])) || type[end - 1] == 'x'))
        --end;
    return type.substr(0, end);
}

// The number of arguments of the call of the intrinsic function at token
// `k` when Direct3D has no overload of it for their types: dst takes
// scalars and four-component vectors only (not a float1, float2 or a
// matrix); asint, asuint and asfloat of one argument no booleans and no
// doubles (a double's words are asuint's of three).
std::optional<size_t> unmatchedIntrinsicTypes(const std::vector<Token>& t, const rewriting::NameTable& names, size_t k)
{
    const std::string& name = t[k].text;
    if (t[k].kind != Token::Ident || (name != "dst" && name != "asint" && name != "asuint" && name != "asfloat")
        || !rewriting::isPunct(t, k + 1, "(") || (k > 0 && rewriting::isPunct(t, k - 1, "."))
        || names.function(name) || names.variable(name, k))
        return std::nullopt;
    const std::vector<std::pair<size_t, size_t>> arguments = rewriting::arguments(t, k + 1);
    for (const auto& [begin, end] : arguments) {
        auto type = end > begin ? typeOfArgument(t, names, begin, end) : std::nullopt;
        if (!type)
            continue;
        const std::string element = elementOf(*type);
        if (name == "dst" && !(components(*type) == 4 || (components(*type) == 1 && element == *type)))
            return arguments.size();
        if (name != "dst" && arguments.size() == 1 && (element == "bool" || element == "double"))
            return arguments.size();
    }
    return std::nullopt;
}

// Whether the token at `op` divides, or takes the remainder of, a signed
// minimum-precision integer (min16int, min12int), which Direct3D's compiler
// refuses for Shader Model 4 and 5.
bool minimumPrecisionSignedDivision(const std::vector<Token>& t, const rewriting::NameTable& names, size_t op)
{
    static const std::set<std::string> operators = {"/", "%", "/=", "%="};
    if (t[op].kind != Token::Punct || !operators.count(t[op].text) || op == 0)
        return false;
    auto isSignedMinimum = [](const std::optional<std::string>& type) {
        if (!type)
            return false;
        const std::string element = elementOf(*type);
        return element == "min16int" || element == "min12int";
    };
    const size_t left = rewriting::postfixStart(t, op - 1);
    const bool converted = left != std::string::npos && left > 0 && rewriting::isPunct(t, left - 1, ")");
    if (left != std::string::npos && !converted && rewriting::endsOperand(t[op - 1])
        && isSignedMinimum(typeOfArgument(t, names, left, op)))
        return true;
    const bool named = op + 1 < t.size() && t[op + 1].kind == Token::Ident;
    const size_t last = named ? rewriting::postfixEnd(t, op + 1) : std::string::npos;
    return last != std::string::npos && isSignedMinimum(typeOfArgument(t, names, op + 1, last + 1));
}

// Rows and columns of a numeric type: a scalar is 1x1, a vector of n
// components 1xn; none for another type.
std::optional<std::pair<int, int>> numericShape(const std::string& type)
{
    if (auto shape = matrixShape(type))
        return shape;
    const size_t n = components(type);
    if (n == 0)
        return std::nullopt;
    return std::pair<int, int>(1, int(n));
}

// Why the conditional `c ? a : b` whose `?` is at token `k` has no type in
// Direct3D, where the condition and both values are each a single name or
// number of a known type; "" when it has one or a type is not known. The
// values must be objects of one type, or numbers of shapes one of which
// holds the other; a condition of several components must have the values'
// shape (a vector's condition takes vectors or single rows of as many
// components, a matrix's matrices).
std::string conditionalMismatch(const std::vector<Token>& t, const rewriting::NameTable& names, size_t k)
{
    if (!rewriting::isPunct(t, k, "?") || k == 0 || k + 4 >= t.size() || !rewriting::isPunct(t, k + 2, ":"))
        return std::string();
    auto single = [&](size_t at) -> std::optional<std::string> {
        if (t[at].kind != Token::Ident && t[at].kind != Token::Number)
            return std::nullopt;
        return typeOfArgument(t, names, at, at + 1);
    };
    // Each part a single token: nothing of a longer expression around it.
    static const std::set<std::string> before = {"(", ",", "=", "return", ";", "{"};
    const bool opened = k >= 2 && before.count(t[k - 2].text) != 0;
    if (!opened || !(rewriting::isPunct(t, k + 4, ")") || rewriting::isPunct(t, k + 4, ";")
            || rewriting::isPunct(t, k + 4, ",")))
        return std::string();
    auto condition = single(k - 1), a = single(k + 1), b = single(k + 3);
    if (!condition || !a || !b)
        return std::string();
    if (isObjectType(*a) || isObjectType(*b)) {
        return *a == *b ? std::string() : "X3020: type mismatch between conditional values";
    }
    auto cs = numericShape(*condition), as = numericShape(*a), bs = numericShape(*b);
    if (!cs || !as || !bs)
        return std::string();
    const bool aHoldsB = as->first >= bs->first && as->second >= bs->second;
    const bool bHoldsA = bs->first >= as->first && bs->second >= as->second;
    // A vector beside a matrix of as many elements converts to it.
    const bool sameCount = as->first * as->second == bs->first * bs->second
        && (matrixShape(*a).has_value() != matrixShape(*b).has_value());
    if (!aHoldsB && !bHoldsA && !sameCount)
        return "X3020: type mismatch between conditional values";
    // A condition of several components beside values of one shape (not
    // scalars, which it spreads over its components).
    if (cs->first * cs->second > 1 && *as == *bs && as->first * as->second > 1 && *cs != *as)
        return "X3020: dimension of conditional does not match value";
    return std::string();
}

// A sampler that packoffset alone places in a cbuffer or tbuffer cannot be
// bound: the program must not use it (Direct3D's compiler refuses it where
// it is used). Whether the buffer's members all reserve their places is
// PackOffsets.cpp's rule. One log line for each sampler refused, at its use.
std::string packedSamplerRefusals(const std::vector<Token>& program, const rewriting::NameTable& names,
    const std::function<TokenPlace(const Token&)>& place)
{
    struct Member {
        size_t name = std::string::npos;
        bool unboundSampler = false;
    };
    std::map<size_t, std::vector<Member>> buffers; // by the buffer's "}"
    for (const rewriting::BufferMember& m : names.bufferMembers()) {
        if (m.isStatic || m.close == std::string::npos || m.last >= program.size())
            continue;
        const size_t type = rewriting::memberTypeIndex(program, m.first, m.last);
        if (type >= m.last || program[type].kind != Token::Ident)
            continue;
        Member member;
        size_t at = type + 1;
        if (rewriting::isPunct(program, at, "<")) {
            at = rewriting::matching(program, at);
            if (at == std::string::npos || at >= m.last)
                continue;
            ++at;
        }
        if (program[at].kind != Token::Ident)
            continue; // not a declaration of one plain type
        member.name = at;
        bool packed = false, bound = false;
        for (; at + 2 < m.last; ++at) {
            if (!rewriting::isPunct(program, at, ":") || !rewriting::isPunct(program, at + 2, "("))
                continue;
            const std::string& word = program[at + 1].text;
            if (word == "packoffset")
                packed = true;
            else if (word == "register" && at + 3 < m.last && program[at + 3].kind == Token::Ident
                && std::tolower(static_cast<unsigned char>(program[at + 3].text[0])) != 'c')
                bound = true;
        }
        member.unboundSampler = packed && !bound && rewriting::isSamplerTypeName(program[type].text);
        buffers[m.close].push_back(member);
    }
    std::string out;
    for (const auto& [close, members] : buffers) {
        for (const Member& m : members) {
            const std::string& name = program[m.name].text;
            if (!m.unboundSampler)
                continue;
            for (size_t at = close + 1; at < program.size(); ++at)
                if (program[at].kind == Token::Ident && program[at].text == name
                    && !rewriting::isPunct(program, at - 1, ".")) {
                    out += logLine(place(program[at]), "'" + name + "': a sampler that packoffset places in a "
                            "constant buffer is used without a register of its own (give it register(s<n>))");
                    break;
                }
        }
    }
    return out;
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
    std::string out = packedSamplerRefusals(program, names, place);
    for (const auto& [used, initialized] : undeclaredNamesInDefaultValues(program, names)) {
        const rewriting::DeclaredName* declared = names.variable(program[initialized].text, initialized + 1);
        out += logLine(place(program[used]), program[used].text != "NULL"
                ? "X3004: undeclared identifier '" + program[used].text + "'"
                : "'" + program[initialized].text + "': NULL is the value of an object, and cannot initialize a '"
                    + (declared ? declared->type : std::string("variable")) + "'");
    }
    for (const auto& [used, initialized] : variablesInDefaultValues(program, names))
        out += logLine(place(program[used]), "'" + program[initialized].text
                + "': the default value of a global variable must be a literal expression, and '" + program[used].text
                + "' is a variable");
    for (size_t k = 0; k < program.size(); ++k) {
        if (isMisplacedPrimitiveType(program, names, k)) {
            out += logLine(place(program[k]), "'" + program[k].text
                    + "': a geometry primitive type is allowed only on a function's parameter");
            continue;
        }
        if (const size_t operand = floatingOperandOfABitwiseOperator(program, names, k); operand != std::string::npos) {
            out += logLine(place(program[operand]), "X3082: int or unsigned int type required");
            continue;
        }
        if (isComputeBarrier(program, names, k)) {
            out += logLine(place(program[k]), "'" + program[k].text
                    + "': a barrier of a thread group or of its shared memory is only available in compute shaders");
            continue;
        }
        if (const std::string object = objectInStructuredBuffer(program, names, k); !object.empty()) {
            out += logLine(place(program[k]), "'" + object + "': the element of a structured buffer cannot hold "
                    "an object");
            continue;
        }
        if (integerDivisionByLiteralZero(program, names, k)) {
            out += logLine(place(program[k + 1]), "division by zero");
            continue;
        }
        if (minimumPrecisionSignedDivision(program, names, k)) {
            out += logLine(place(program[k]), "X3706: signed integer division is not supported on minimum-precision "
                                              "types. Cast to int to use 32-bit division.");
            continue;
        }
        if (std::string mismatch = conditionalMismatch(program, names, k); !mismatch.empty()) {
            out += logLine(place(program[k - 1]), mismatch);
            continue;
        }
        auto count = objectArgumentOfIntrinsic(program, names, k);
        if (!count)
            count = matrixArgumentOfIntrinsic(program, names, k);
        if (!count)
            count = unmatchedIntrinsicTypes(program, names, k);
        if (count) {
            out += logLine(place(program[k]), "X3013: '" + program[k].text + "': no matching "
                    + std::to_string(*count) + " parameter intrinsic function");
            continue;
        }
        if (vectorIndex(program, names, k)) {
            out += logLine(place(program[k + 1]), "X3120: invalid type for index - index must be a scalar, or a vector "
                                                  "with the correct number of dimensions");
            continue;
        }
        if (auto subscript = mismatchedSubscript(program, names, k)) {
            const size_t start = rewriting::postfixStart(program, k - 1);
            out += logLine(place(program[start]), "X3013: '" + subscript->type + "[]': no matching location of "
                    + std::to_string(subscript->given) + " components (it takes " + std::to_string(subscript->taken)
                    + ")");
            continue;
        }
        if (k < 2 || program[k].kind != Token::Ident || !rewriting::isPunct(program, k - 1, "."))
            continue;
        const size_t start = rewriting::postfixStart(program, k - 2);
        if (start == std::string::npos)
            continue;
        const std::string& name = program[k].text;
        if (auto count = samplerOfTheOtherKind(program, names, k)) {
            out += logLine(place(program[start]),
                "X3013: '" + name + "': no matching " + std::to_string(*count) + " parameter intrinsic method");
        } else if (auto count = shortLoadLocation(program, names, k)) {
            out += logLine(place(program[start]),
                "X3013: 'Load': no matching " + std::to_string(*count) + " parameter intrinsic method");
        } else if (name == "GetDimensions" && rewriting::isPunct(program, k + 1, "(")) {
            if (auto given = unmatchedGetDimensions(program, names, k))
                out += logLine(place(program[start]),
                    "X3013: 'GetDimensions': no matching " + std::to_string(*given) + " parameter intrinsic method");
        } else if (!rewriting::isPunct(program, k + 1, "(")) {
            auto type = isTextureCoordinateSwizzle(name) || rewriting::matrixElementCount(name) == 0
                ? typeOf(program, start, k - 2, names)
                : std::nullopt;
            if (type
                && ((isTextureCoordinateSwizzle(name) && isScalarOrVector(*type))
                    || (rewriting::matrixElementCount(name) == 0 && isMatrix(*type))))
                out += logLine(place(program[start]), "X3018: invalid subscript '" + name + "'");
        }
    }
    return out;
}

std::string direct3D9StyleRefused(const std::vector<Token>& program, const rewriting::NameTable& names,
    const std::function<TokenPlace(const Token&)>& place, bool backwardsCompatible)
{
    static const char* const functions[] = {"tex1D", "tex2D", "tex3D", "texCUBE"};
    for (size_t k = 0; k < program.size(); ++k) {
        const Token& token = program[k];
        if (token.kind != Token::Ident || (k > 0 && rewriting::isPunct(program, k - 1, ".")))
            continue;
        bool texture = false;
        for (const char* f : functions) {
            const std::string suffix = token.text.rfind(f, 0) == 0 ? token.text.substr(std::strlen(f)) : "-";
            texture = texture
                || ((suffix.empty() || suffix == "bias" || suffix == "grad" || suffix == "lod" || suffix == "proj")
                    && rewriting::isPunct(program, k + 1, "(") && !names.function(token.text));
        }
        if (backwardsCompatible && token.text == "sampler_state")
            return logLine(place(token), "X3000: syntax error: unexpected token 'sampler_state' (a sampler state "
                    "stands only as the initializer of a global sampler)");
        if (texture || token.text == "sampler_state")
            return logLine(place(token), "'" + token.text + "': Direct3D 9 style sampling (sampler_state, tex1D, tex2D, "
                    "tex3D, texCUBE), which Direct3D takes under the backwards-compatibility flag, is not supported");
    }
    return {};
}

} // namespace d3d11gl
