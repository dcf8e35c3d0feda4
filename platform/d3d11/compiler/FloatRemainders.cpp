// HLSL's % of floats takes the sign of the dividend, as fmod does, and the
// SPIR-V made of it does (see useTruncatingRemainders). glslang 12 folds a %
// of two constants itself, and for floats wrongly: it compares the divisor
// with 0 as an integer, and gave -7.5 % 2.0 as -7.5 where Direct3D gives -1.5.
// Where an operand of a % in a function body is a float (a literal, a float
// constructor, or a name the table of names knows as one), the divisor is multiplied by a
// static of value 1, which glslang cannot fold; the SPIR-V passes then fold
// the remainder as Direct3D computes it.

#include "platform/d3d11/compiler/ConstructRewrites.h"
#include "platform/d3d11/compiler/NameTable.h"

namespace d3d11gl {

using namespace rewriting;

namespace {

bool isFloatLiteral(const Token& t)
{
    if (t.kind != Token::Number || t.text.compare(0, 2, "0x") == 0 || t.text.compare(0, 2, "0X") == 0)
        return false;
    return t.text.find_first_of(".eEfFhH") != std::string::npos;
}

bool isFloatType(const std::string& type)
{
    for (const char* base : {"float", "half", "double", "min16float", "min10float"})
        if (type.compare(0, std::string(base).size(), base) == 0)
            return true;
    return false;
}

// The operand after the binary operator at `op`: unary operators and
// casts, then a postfix expression from `primary` to the returned last
// token; npos when it is not one. `cast` is the last cast's type.
size_t operandEnd(const std::vector<Token>& t, size_t op, size_t& primary, std::string& cast)
{
    size_t k = op + 1;
    while (k < t.size()) {
        if (isPunct(t, k, "-") || isPunct(t, k, "+") || isPunct(t, k, "!") || isPunct(t, k, "~")) {
            ++k;
        } else if (isPunct(t, k, "(") && k + 3 < t.size() && t[k + 1].kind == Token::Ident && isPunct(t, k + 2, ")")
            && (t[k + 3].kind != Token::Punct || isPunct(t, k + 3, "(") || isPunct(t, k + 3, "-"))) {
            cast = t[k + 1].text;
            k += 3;
        } else {
            break;
        }
    }
    primary = k;
    return postfixEnd(t, k);
}

// True when [first, last] is a float literal, a float constructor, or a
// name (and members and elements of it) that `names` knows as a float.
bool isFloatOperand(const std::vector<Token>& t, size_t first, size_t last, const NameTable& names)
{
    if (first == last && isFloatLiteral(t[first]))
        return true;
    // A constructor of a float type: float2(...).
    if (t[first].kind == Token::Ident && isPunct(t, first + 1, "(") && isFloatType(t[first].text))
        return true;
    auto type = names.typeOf(t, first, last);
    return type && type->dims.empty() && isFloatType(names.resolved(type->type));
}

// The type of the innermost cast among the unary operators before the
// operand that starts at `start` (`(float)-x`); empty when none.
std::string castBefore(const std::vector<Token>& t, size_t start)
{
    // A cast's `(type)` ends at `close`.
    auto castEndsAt = [&t](size_t close) {
        return close >= 2 && isPunct(t, close, ")") && t[close - 1].kind == Token::Ident && isPunct(t, close - 2, "(");
    };
    for (size_t k = start; k > 0;) {
        if (castEndsAt(k - 1))
            return t[k - 2].text;
        bool unary = isPunct(t, k - 1, "-") || isPunct(t, k - 1, "+") || isPunct(t, k - 1, "!") || isPunct(t, k - 1, "~");
        if (!unary || (k >= 2 && endsOperand(t[k - 2]) && !castEndsAt(k - 2)))
            return std::string();
        --k;
    }
    return std::string();
}

// True when token `at` stands inside brackets, `[ ]`, of an array size or
// an index (at any depth of the groups around it, up to the block it stands
// in, which no brackets hold), which stay integers.
bool inBrackets(const std::vector<Token>& t, size_t at)
{
    for (size_t open = enclosingOpening(t, at); open != std::string::npos && !isPunct(t, open, "{");
         open = enclosingOpening(t, open))
        if (isPunct(t, open, "["))
            return true;
    return false;
}

void floatRemainders(const std::vector<Token>& t, const NameTable& names, std::vector<Edit>& edits)
{
    // Only in the bodies of functions, as the table of names finds them.
    std::vector<bool> inBody(t.size(), false);
    for (const FunctionSpan& f : names.functionSpans())
        if (f.body != std::string::npos)
            for (size_t k = f.body; k <= f.end && k < t.size(); ++k)
                inBody[k] = true;
    bool inCase = false;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind == Token::Ident && t[i].text == "case")
            inCase = true;
        else if (isPunct(t, i, ":"))
            inCase = false;
        if (!isPunct(t, i, "%") || !inBody[i] || inCase || i == 0 || inBrackets(t, i))
            continue;
        size_t primary = 0;
        std::string cast;
        size_t end = operandEnd(t, i, primary, cast);
        if (end == std::string::npos)
            continue;
        size_t leftStart = postfixStart(t, i - 1);
        bool left = leftStart != std::string::npos
            && (isFloatOperand(t, leftStart, i - 1, names) || isFloatType(castBefore(t, leftStart)));
        bool right = cast.empty() ? isFloatOperand(t, primary, end, names) : isFloatType(cast);
        if (!left && !right)
            continue;
        edits.push_back({t[i + 1].begin, 0, "(("});
        edits.push_back({t[end].end, 0, std::string(") * ") + unfoldedOne + ")"});
    }
}

} // namespace

std::vector<Edit> floatRemainderEdits(const std::vector<Token>& t, const NameTable& names)
{
    std::vector<Edit> edits;
    floatRemainders(t, names, edits);
    return edits;
}

} // namespace d3d11gl
