#include "platform/d3d11/compiler/LValueRefusals.h"

#include "platform/d3d11/compiler/CastStores.h"
#include "platform/d3d11/compiler/Declarators.h"
#include "platform/d3d11/compiler/RefusalLines.h"
#include "platform/d3d11/compiler/StringHelpers.h"

#include <map>
#include <optional>
#include <set>

namespace d3d11gl {

namespace {

using rewriting::Token;

// A vector swizzle (of xyzw or rgba, two to four letters) that names a
// component twice.
bool repeatsAComponent(const std::string& name)
{
    if (name.size() < 2 || name.size() > 4
        || (name.find_first_not_of("xyzw") != none && name.find_first_not_of("rgba") != none))
        return false;
    return std::set<char>(name.begin(), name.end()).size() < name.size();
}

// A matrix swizzle (`_m01_m10`, `_12_21`) that names an element twice.
bool repeatsAnElement(const std::string& name)
{
    const std::vector<std::pair<int, int>> elements = rewriting::matrixSwizzle(name);
    return std::set<std::pair<int, int>>(elements.begin(), elements.end()).size() < elements.size();
}

bool isAssignment(const std::vector<Token>& t, size_t i)
{
    static const std::set<std::string> operators = {"=", "+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&=", "|=",
        "^="};
    return i < t.size() && t[i].kind == Token::Punct && operators.count(t[i].text) != 0;
}

// Whether `type` is a scalar or vector of numbers.
bool isScalarOrVector(const std::string& type)
{
    if (type.rfind("vector", 0) == 0 || rewriting::isScalarTypeName(type))
        return true;
    const char last = type.empty() ? '\0' : type.back();
    return last >= '1' && last <= '4' && rewriting::isScalarTypeName(type.substr(0, type.size() - 1));
}

// Whether the postfix expression [start, last] is a scalar or vector variable
// or a member or element of one.
bool isVectorValue(const std::vector<Token>& t, const rewriting::NameTable& names, size_t start, size_t last)
{
    auto type = names.typeOf(t, start, last);
    return type && type->dims.empty() && isScalarOrVector(names.resolved(type->type));
}

bool isMatrixValue(const std::vector<Token>& t, const rewriting::NameTable& names, size_t start, size_t last)
{
    auto type = names.typeOf(t, start, last);
    if (!type || !type->dims.empty())
        return false;
    const std::string resolved = names.resolved(type->type);
    const size_t n = resolved.size();
    return resolved.rfind("matrix", 0) == 0
        || (rewriting::isNumericTypeName(resolved) && n > 3 && resolved[n - 2] == 'x');
}

// The names of the globals that a shader may not write: those not declared
// static or groupshared, and the members of constant buffers.
// Whether the name at `k` is a read-write resource (a view whose elements
// a program writes).
bool isReadWriteResource(const std::vector<Token>& t, const rewriting::NameTable& names, size_t k)
{
    const rewriting::DeclaredName* declared = names.variable(t[k].text, k + 1);
    const std::string type = declared ? names.resolved(declared->type) : std::string();
    return type.rfind("RW", 0) == 0 || type.rfind("RasterizerOrdered", 0) == 0;
}

std::set<std::string> constantGlobals(const std::vector<Token>& t, const rewriting::NameTable& names)
{
    std::set<std::string> constants;
    for (size_t k = 0; k < t.size(); ++k) {
        if (!names.declaresGlobal(k))
            continue;
        // The elements of a read-write resource are written where it is
        // indexed: `clear(u[i].b)` with an out parameter.
        bool writable = isReadWriteResource(t, names, k);
        for (size_t i = k; i-- > 0 && !rewriting::isPunct(t, i, ";") && !rewriting::isPunct(t, i, "}");)
            writable = writable || t[i].text == "static" || t[i].text == "groupshared";
        if (!writable)
            constants.insert(t[k].text);
    }
    for (const rewriting::BufferMember& member : names.bufferMembers())
        if (!member.isStatic)
            for (const Declarator& d : declarators(t, member.first, member.last))
                constants.insert(t[d.name].text);
    return constants;
}

// Whether the parameter `index` of every declaration of `function` that
// takes `count` arguments is an out or inout one; none when they differ.
std::optional<bool> writesParameter(const rewriting::NameTable& names, const std::string& function, size_t count,
    size_t index)
{
    const auto* declarations = names.function(function);
    if (!declarations)
        return std::nullopt;
    std::optional<bool> writes;
    for (const auto& parameters : *declarations) {
        if (parameters.size() != count)
            continue;
        if (writes && *writes != parameters[index].output)
            return std::nullopt;
        writes = parameters[index].output;
    }
    return writes;
}

// Whether the argument [begin, end) is an expression no function can write
// to: a constant, or an operation on values.
bool isValueOnly(const std::vector<Token>& t, size_t begin, size_t end)
{
    if (end == begin + 1 && t[begin].kind == Token::Number)
        return true;
    static const std::set<std::string> operators = {"+", "-", "*", "/", "%", "<", ">", "<=", ">=", "==", "!=", "&&",
        "||", "?", "!", "~", "&", "|", "^", "<<", ">>"};
    for (size_t i = begin; i < end; ++i) {
        if (t[i].kind == Token::Punct && (t[i].text == "(" || t[i].text == "[")) {
            i = rewriting::matching(t, i);
            if (i == none || i >= end)
                return false;
        } else if (t[i].kind == Token::Punct && operators.count(t[i].text)) {
            return true;
        }
    }
    return false;
}

// Whether the name at `k` is a variable of an InputPatch or OutputPatch
// type (constant, as an array that is const) that the expression it begins
// writes: an element, a member of one or the whole, assigned, incremented or
// decremented. Its declaration is no write.
bool writesPatch(const std::vector<Token>& t, const rewriting::NameTable& names, size_t k)
{
    if (k > 0 && (rewriting::isPunct(t, k - 1, ".") || rewriting::isPunct(t, k - 1, "::")))
        return false;
    const rewriting::DeclaredName* declared = names.variable(t[k].text, k);
    if (!declared || (declared->type.rfind("InputPatch", 0) != 0 && declared->type.rfind("OutputPatch", 0) != 0)
        || names.localDeclaration(t[k].text, k) == k || names.atTopLevel(k))
        return false;
    size_t end = k + 1;
    while (end < t.size()) {
        if (rewriting::isPunct(t, end, "[")) {
            end = rewriting::matching(t, end);
            if (end == none)
                return false;
            ++end;
        } else if (rewriting::isPunct(t, end, ".") && end + 1 < t.size() && t[end + 1].kind == Token::Ident) {
            end += 2;
        } else {
            break;
        }
    }
    return isAssignment(t, end) || rewriting::isPunct(t, end, "++") || rewriting::isPunct(t, end, "--")
        || (k > 0 && (rewriting::isPunct(t, k - 1, "++") || rewriting::isPunct(t, k - 1, "--")));
}

// Whether the variable `name` that token `at` reads is declared `const`: a
// local, a parameter or a global (`static const`) whose declaration says it.
bool declaredConst(const std::vector<Token>& t, const rewriting::NameTable& names, size_t at)
{
    const std::string& name = t[at].text;
    size_t d = names.localDeclaration(name, at);
    bool parameter = false;
    if (d == none) {
        for (d = 0; d < t.size() && !(names.declaresGlobal(d) && t[d].text == name); ++d) {
        }
        if (d == t.size() || names.variable(name, at) != names.variable(name, d))
            return false;
    } else if (rewriting::isPunct(t, d, "(")) {
        // A parameter: its name in the function's list.
        const size_t close = rewriting::matching(t, d);
        size_t k = d + 1;
        for (int depth = 0; k < close; ++k) {
            if (rewriting::isPunct(t, k, "(") || rewriting::isPunct(t, k, "["))
                ++depth;
            else if (rewriting::isPunct(t, k, ")") || rewriting::isPunct(t, k, "]"))
                --depth;
            else if (depth == 0 && t[k].kind == Token::Ident && t[k].text == name)
                break;
        }
        if (close == none || k >= close)
            return false;
        d = k;
        parameter = true;
    }
    // Back to the start of the declaration (over the earlier declarators and
    // their initializers of a list), or of the parameter.
    int angles = 0;
    for (size_t i = d; i-- > 0;) {
        // An initializer list's "}" stands before the "," of the next declarator.
        if (rewriting::isPunct(t, i, ")") || rewriting::isPunct(t, i, "]")
            || (rewriting::isPunct(t, i, "}") && rewriting::isPunct(t, i + 1, ","))) {
            i = rewriting::opening(t, i);
            if (i == none)
                return false;
            continue;
        }
        if (rewriting::isPunct(t, i, ">"))
            ++angles;
        else if (rewriting::isPunct(t, i, "<") && angles > 0)
            --angles;
        if (rewriting::isPunct(t, i, ";") || rewriting::isPunct(t, i, "{") || rewriting::isPunct(t, i, "}")
            || (parameter && angles == 0 && (rewriting::isPunct(t, i, "(") || rewriting::isPunct(t, i, ","))))
            return false;
        if (t[i].kind == Token::Ident && t[i].text == "const")
            return true;
    }
    return false;
}

// What an out or inout parameter writes back to argument `index` [begin,
// end) of the call at `call`, where it cannot: a variable of more
// components than the parameter (Direct3D converts no value back to a wider
// variable), or a cast the store cannot go back through (a cast of a cast,
// or one to another number of components than the parameter's).
std::string writtenBackRefused(const std::vector<Token>& t, const rewriting::NameTable& names, size_t call,
    size_t index, size_t begin, size_t end, const std::function<TokenPlace(const Token&)>& place)
{
    const auto* parameters = calledParameters(names, t[call].text, rewriting::arguments(t, call + 1).size());
    if (!parameters || !(*parameters)[index].declared.dims.empty())
        return {};
    const std::string parameter = names.resolved((*parameters)[index].declared.type);
    const OutArgument a =
        outArgument(t, names, begin, end, parameter, isInoutParameter(t, names, t[call].text, index));
    const std::string head = "'" + t[call].text + "': argument " + std::to_string(index + 1);
    if (a.form == OutArgument::Form::Narrowed)
        return logLine(place(t[begin]), head + " of type '" + a.variable + "' cannot take back the value of its out "
                "or inout parameter of type '" + parameter + "'");
    if (a.form == OutArgument::Form::Uncastable)
        return logLine(place(t[begin]), head + " is a cast to '" + a.cast + "' that its out or inout parameter of "
                "type '" + parameter + "' cannot be written back through");
    return {};
}

// The arguments of a call of a built-in function at `call` that it writes
// (`sincos(x, s, c)`, `modf(x, i)`, `frexp(x, e)`, `asuint(d, lo, hi)`)
// given through a cast: glslang passes the cast's value, which it cannot
// write (the SPIR-V it makes is invalid), and the built-in function has no
// declaration of the program's to convert through.
std::string builtInCastsRefused(
    const std::vector<Token>& t, size_t call, const std::function<TokenPlace(const Token&)>& place)
{
    static const std::map<std::string, std::pair<size_t, std::set<size_t>>> written = {
        {"sincos", {3, {1, 2}}}, {"modf", {2, {1}}}, {"frexp", {2, {1}}}, {"asuint", {3, {1, 2}}}};
    const auto found = written.find(t[call].text);
    if (found == written.end())
        return {};
    const std::vector<std::pair<size_t, size_t>> arguments = rewriting::arguments(t, call + 1);
    if (arguments.size() != found->second.first)
        return {};
    std::string out;
    for (size_t i : found->second.second) {
        const size_t begin = arguments[i].first;
        if (begin + 2 < arguments[i].second && rewriting::isPunct(t, begin, "(")
            && rewriting::isNumericTypeName(t[begin + 1].text) && rewriting::isPunct(t, begin + 2, ")"))
            out += logLine(place(t[begin]), "'" + t[call].text + "': argument " + std::to_string(i + 1)
                    + " is a cast to '" + t[begin + 1].text + "', which the value this built-in function writes "
                      "cannot be written back through");
    }
    return out;
}

} // namespace

std::string lValuesRefused(const std::vector<Token>& t, const rewriting::NameTable& names,
    const std::function<TokenPlace(const Token&)>& place)
{
    std::string out;
    std::optional<std::set<std::string>> constants;
    for (size_t k = 0; k + 1 < t.size(); ++k) {
        if (t[k].kind != Token::Ident)
            continue;
        // c.xx = 1, c.xx += 1, c.xx++, ++c.xx
        const bool matrixSwizzle = repeatsAnElement(t[k].text);
        if (k >= 2 && rewriting::isPunct(t, k - 1, ".") && (repeatsAComponent(t[k].text) || matrixSwizzle)) {
            const size_t start = rewriting::postfixStart(t, k - 2);
            const bool written = isAssignment(t, k + 1) || rewriting::isPunct(t, k + 1, "++")
                || rewriting::isPunct(t, k + 1, "--")
                || (start != none && start > 0
                    && (rewriting::isPunct(t, start - 1, "++") || rewriting::isPunct(t, start - 1, "--")));
            if (written && start != none
                && (matrixSwizzle ? isMatrixValue(t, names, start, k - 2) : isVectorValue(t, names, start, k - 2)))
                out += logLine(place(t[start]), "X3025: l-value specifies const object");
            continue;
        }
        // A patch is constant wherever it stands: patch[0] = 1, ++patch[0].x
        if (writesPatch(t, names, k)) {
            out += logLine(place(t[k]), "X3025: l-value specifies const object");
            continue;
        }
        if (!rewriting::isPunct(t, k + 1, "(") || (k > 0 && rewriting::isPunct(t, k - 1, ".")) || names.atTopLevel(k))
            continue;
        if (!names.function(t[k].text)) {
            out += builtInCastsRefused(t, k, place);
            continue;
        }
        // An argument of a program's function that writes it.
        const std::vector<std::pair<size_t, size_t>> arguments = rewriting::arguments(t, k + 1);
        for (size_t i = 0; i < arguments.size(); ++i) {
            const auto [begin, end] = arguments[i];
            if (begin >= end || writesParameter(names, t[k].text, arguments.size(), i) != true)
                continue;
            if (!constants)
                constants = constantGlobals(t, names);
            const bool global = t[begin].kind == Token::Ident && constants->count(t[begin].text)
                && names.variable(t[begin].text, begin) == names.variable(t[begin].text, 0);
            const bool constant = t[begin].kind == Token::Ident && !rewriting::isPunct(t, begin + 1, "(")
                && rewriting::postfixStart(t, end - 1) == begin && declaredConst(t, names, begin);
            const bool repeated = end >= begin + 3 && rewriting::isPunct(t, end - 2, ".")
                && repeatsAComponent(t[end - 1].text) && isVectorValue(t, names, begin, end - 3);
            const bool viewElement = t[begin].kind == Token::Ident && isReadWriteResource(t, names, begin)
                && rewriting::isPunct(t, begin + 1, "[");
            if (global)
                out += logLine(place(t[begin]), "X3025: out parameters require l-value arguments (given argument is "
                                                "implicitly const, such as a global)");
            else if (viewElement && isInoutParameter(t, names, t[k].text, i))
                out += logLine(place(t[begin]), "'" + t[k].text + "': argument " + std::to_string(i + 1)
                        + ", an element of the read-write resource '" + t[begin].text
                        + "', is given to an inout parameter, which this compiler does not write back to a resource "
                          "(read the element into a local, call with it, and store it back)");
            else if (repeated || constant)
                out += logLine(place(t[begin]), "X3025: l-value specifies const object");
            else if (isValueOnly(t, begin, end))
                out += logLine(place(t[begin]), "'" + t[k].text + "': argument " + std::to_string(i + 1)
                        + " is written by the function (an out or inout parameter) and so must be a variable");
            else
                out += writtenBackRefused(t, names, k, i, begin, end, place);
        }
    }
    return out;
}

} // namespace d3d11gl
