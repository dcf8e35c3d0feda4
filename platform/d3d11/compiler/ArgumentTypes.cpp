#include "platform/d3d11/compiler/ArgumentTypes.h"

#include "platform/d3d11/compiler/StringHelpers.h"

#include <cctype>

namespace d3d11gl {

size_t components(const std::string& type)
{
    if (rewriting::isScalarTypeName(type))
        return 1;
    const char last = type.empty() ? '\0' : type.back();
    if (last >= '2' && last <= '4' && rewriting::isScalarTypeName(type.substr(0, type.size() - 1)))
        return size_t(last - '0');
    return 0;
}

namespace {

using rewriting::Token;

bool isSwizzle(const std::string& name)
{
    return !name.empty() && name.size() <= 4
        && (name.find_first_not_of("xyzw") == none || name.find_first_not_of("rgba") == none);
}

// Whether a value of type `from` converts to `to` without a cast: a scalar
// to any scalar or vector, a vector to one of no more components. Types this
// does not read (matrices, templates) are taken to convert.
bool converts(const std::string& from, const std::string& to, const rewriting::NameTable& names)
{
    if (from == to)
        return true;
    const size_t f = components(from), t = components(to);
    if (f > 0 && t > 0)
        return f == 1 || f >= t;
    if (names.declaresType(from) || names.declaresType(to))
        return false; // a structure converts to itself only
    // An object (a texture, a sampler) is no number, and a number no object.
    auto isObject = [](const std::string& type) {
        return !type.empty() && std::isupper(static_cast<unsigned char>(type[0]));
    };
    return !((f > 0 && isObject(to)) || (t > 0 && isObject(from)));
}

// Whether two declarations take parameters of the same types (a prototype
// and the definition).
bool sameTypes(const std::vector<rewriting::FunctionParameter>& a, const std::vector<rewriting::FunctionParameter>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].declared.type != b[i].declared.type || a[i].declared.dims != b[i].declared.dims)
            return false;
    return true;
}

} // namespace

std::optional<std::string> typeOfArgument(
    const std::vector<Token>& t, const rewriting::NameTable& names, size_t begin, size_t end)
{
    if (end == begin + 1 && t[begin].kind == Token::Number) {
        const std::string& n = t[begin].text;
        const bool hex = n.size() > 1 && (n[1] == 'x' || n[1] == 'X');
        return !hex && n.find_first_of(".eEfF") != none ? "float" : "int";
    }
    if (end > begin + 2 && rewriting::isNumericTypeName(t[begin].text) && rewriting::isPunct(t, begin + 1, "(")
        && rewriting::matching(t, begin + 1) == end - 1)
        return t[begin].text;
    if (end >= begin + 3 && rewriting::isPunct(t, end - 2, ".") && isSwizzle(t[end - 1].text)) {
        auto base = names.typeOf(t, begin, end - 3);
        if (!base || !base->dims.empty())
            return std::nullopt;
        const std::string type = names.resolved(base->type);
        const size_t n = components(type);
        if (n == 0)
            return std::nullopt;
        const std::string scalar = n == 1 ? type : type.substr(0, type.size() - 1);
        return t[end - 1].text.size() == 1 ? scalar : scalar + std::to_string(t[end - 1].text.size());
    }
    auto declared = names.typeOf(t, begin, end - 1);
    if (!declared || !declared->dims.empty())
        return std::nullopt;
    return names.resolved(declared->type);
}

std::optional<std::string> argumentMismatch(
    const std::vector<Token>& t, const rewriting::NameTable& names, size_t call)
{
    if (!rewriting::isPunct(t, call + 1, "("))
        return std::nullopt;
    const auto* declarations = names.function(t[call].text);
    if (!declarations)
        return std::nullopt;
    const std::vector<std::pair<size_t, size_t>> arguments = rewriting::arguments(t, call + 1);
    const std::vector<rewriting::FunctionParameter>* match = nullptr;
    for (const auto& parameters : *declarations) {
        if (parameters.size() != arguments.size())
            continue;
        if (match && !sameTypes(*match, parameters))
            return std::nullopt; // overloads of as many parameters
        match = &parameters;
    }
    if (!match)
        return std::nullopt;
    const std::string& function = t[call].text;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const rewriting::DeclaredName& parameter = (*match)[i].declared;
        auto type = typeOfArgument(t, names, arguments[i].first, arguments[i].second);
        if (!parameter.dims.empty() || !type)
            continue;
        const std::string to = names.resolved(parameter.type);
        if (!converts(*type, to, names))
            return "X3017: '" + function + "': cannot implicitly convert from '" + *type + "' to '" + to + "'";
    }
    return "'" + function + "': the arguments of the call do not convert to the types of its parameters";
}

} // namespace d3d11gl
