#include "platform/d3d11/compiler/VectorMatrixConversions.h"

#include "platform/d3d11/compiler/StringHelpers.h"

#include <cctype>
#include <optional>

namespace d3d11gl {

namespace {

using rewriting::Token;
using rewriting::isPunct;

// Rows and columns of a numeric type; a vector of n is one row of n, a
// scalar one of 1.
struct Shape {
    int rows = 0;
    int columns = 0;
    bool vector = false;
};

std::optional<Shape> shapeOf(const std::string& type)
{
    if (!rewriting::isNumericTypeName(type))
        return std::nullopt;
    const size_t n = type.size();
    if (n >= 3 && type[n - 2] == 'x')
        return Shape{type[n - 3] - '0', type[n - 1] - '0', false};
    if (std::isdigit(static_cast<unsigned char>(type[n - 1])))
        return Shape{1, type[n - 1] - '0', true};
    return Shape{1, 1, true};
}

// Whether Direct3D's compiler refuses to convert a value of `from`
// implicitly to `to`: a row of several elements, or a vector of another
// size, to a single column of several (a vector of as many elements is
// taken), or a column of several to a single row of several.
bool refused(const Shape& from, const Shape& to)
{
    if (to.vector || (from.rows == 1 && from.columns == 1))
        return false;
    if (to.columns == 1 && to.rows > 1)
        return from.vector ? from.columns != to.rows : from.rows == 1;
    if (to.rows == 1 && to.columns > 1)
        return !from.vector && from.columns == 1;
    return false;
}

// The type of the expression [start, last]: a constructor of a numeric type
// that spans it, or what the table of names gives (no array); else empty.
std::string typeOf(const std::vector<Token>& t, const rewriting::NameTable& names, size_t start, size_t last)
{
    if (t[start].kind == Token::Ident && rewriting::isNumericTypeName(t[start].text) && isPunct(t, start + 1, "(")
        && rewriting::matching(t, start + 1) == last)
        return t[start].text;
    std::optional<rewriting::DeclaredName> declared = names.typeOf(t, start, last);
    if (!declared || !declared->dims.empty())
        return std::string();
    return names.resolved(declared->type);
}

} // namespace

std::string vectorMatrixConversionsRefused(const std::vector<Token>& t, const rewriting::NameTable& names,
    const std::function<TokenPlace(const Token&)>& place)
{
    std::string out;
    // The expression [first, the ";" after it) given to a value of `target`.
    auto check = [&](const std::string& target, size_t first) {
        const std::optional<Shape> to = shapeOf(names.resolved(target));
        const size_t end = rewriting::nextOutsideGroups(t, first, {";"});
        if (!to || end == npos || end == first)
            return;
        const std::string source = typeOf(t, names, first, end - 1);
        const std::optional<Shape> from = shapeOf(source);
        if (!from || !refused(*from, *to))
            return;
        const TokenPlace at = place(t[first]);
        out += "ERROR: " + at.file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column)
            + ": X3017: cannot implicitly convert from '" + source + "' to '" + target + "'\n";
    };
    for (const rewriting::FunctionSpan& f : names.functionSpans()) {
        if (f.body == npos || f.open < 2)
            continue;
        const std::string result = t[f.open - 2].text;
        for (size_t k = f.body + 1; k < f.end && k + 1 < t.size(); ++k) {
            if (t[k].kind == Token::Ident && t[k].text == "return")
                check(result, k + 1);
            // `float3x1 m = ...;`, a local initialised.
            else if (t[k].kind == Token::Ident && names.declares(k) && isPunct(t, k + 1, "=") && k > 0
                && t[k - 1].kind == Token::Ident)
                check(t[k - 1].text, k + 2);
        }
    }
    return out;
}

} // namespace d3d11gl
