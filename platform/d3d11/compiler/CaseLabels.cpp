#include "platform/d3d11/compiler/ConstructRewrites.h"

#include "platform/d3d11/compiler/ConstantExpression.h"
#include "platform/d3d11/compiler/NameTable.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace d3d11gl {

using rewriting::Edit;
using rewriting::Token;
using rewriting::isPunct;

namespace {

// Whether a number token is written as a floating-point literal: a point,
// an exponent or a float suffix (hexadecimal integers hold e and f digits).
bool isFloatLiteral(const std::string& text)
{
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return false;
    return text.find_first_of(".eEfFhH") != std::string::npos;
}

// A value of an array size's expression: an integer or a float (a bool
// reads as the integer 0 or 1, a float literal as a float).
struct SizeValue {
    double value = 0;
    bool isFloat = false;
};

std::optional<SizeValue> sizeOperation(const std::string& op, const SizeValue& a, const SizeValue& b)
{
    const bool isFloat = a.isFloat || b.isFloat;
    double v = 0;
    if (op == "+")
        v = a.value + b.value;
    else if (op == "-")
        v = a.value - b.value;
    else if (op == "*")
        v = a.value * b.value;
    else {
        if (b.value == 0)
            return std::nullopt;
        v = isFloat ? a.value / b.value : std::trunc(a.value / b.value);
    }
    if (!(std::fabs(v) < 4294967296.0))
        return std::nullopt;
    return SizeValue{v, isFloat};
}

std::optional<SizeValue> negateSize(const SizeValue& v) { return SizeValue{-v.value, v.isFloat}; }

std::optional<SizeValue> sizeLiteral(const std::string& text)
{
    if (text == "true" || text == "false")
        return SizeValue{text == "true" ? 1.0 : 0.0, false};
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.'))
        return std::nullopt;
    char* end = nullptr;
    if (!isFloatLiteral(text)) {
        const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
        while (*end == 'u' || *end == 'U' || *end == 'l' || *end == 'L')
            ++end;
        if (*end != '\0' || v >= 4294967296ULL)
            return std::nullopt;
        return SizeValue{double(v), false};
    }
    const double v = std::strtod(text.c_str(), &end);
    while (*end == 'f' || *end == 'F' || *end == 'h' || *end == 'H' || *end == 'l' || *end == 'L')
        ++end;
    if (*end != '\0' || !std::isfinite(v))
        return std::nullopt;
    return SizeValue{v, true};
}

const ConstantExpressionRules<SizeValue> sizeRules{
    {{"+", "-"}, {"*", "/"}}, sizeOperation, negateSize, sizeLiteral};

} // namespace

std::vector<Edit> constantArraySizeEdits(const std::vector<Token>& t, const rewriting::NameTable& names)
{
    std::vector<Edit> edits;
    for (size_t k = 0; k + 1 < t.size(); ++k) {
        if (t[k].kind != Token::Ident || !names.declares(k))
            continue;
        for (size_t open = k + 1; isPunct(t, open, "[");) {
            const size_t close = rewriting::matching(t, open);
            if (close == std::string::npos)
                break;
            std::vector<std::string> texts;
            bool converted = false;
            for (size_t i = open + 1; i < close; ++i) {
                texts.push_back(t[i].text);
                converted = converted || (t[i].kind == Token::Number && isFloatLiteral(t[i].text))
                    || (t[i].kind == Token::Ident && (t[i].text == "true" || t[i].text == "false"));
            }
            const std::optional<SizeValue> size = converted ? constantExpressionValue(texts, sizeRules) : std::nullopt;
            if (size) {
                const double whole = std::trunc(size->value);
                if (whole >= 1)
                    edits.push_back({t[open + 1].begin, t[close - 1].end - t[open + 1].begin,
                        std::to_string(static_cast<long long>(whole))});
            }
            open = close + 1;
        }
    }
    return edits;
}

std::vector<Edit> floatCaseLabelEdits(const std::vector<Token>& t)
{
    std::vector<Edit> edits;
    for (size_t k = 0; k + 2 < t.size(); ++k) {
        if (t[k].kind != Token::Ident || t[k].text != "case")
            continue;
        const bool negative = isPunct(t, k + 1, "-");
        const size_t number = negative ? k + 2 : k + 1;
        if (number + 1 >= t.size() || t[number].kind != Token::Number || !isFloatLiteral(t[number].text)
            || !isPunct(t, number + 1, ":"))
            continue;
        std::string digits = t[number].text;
        while (!digits.empty() && (digits.back() == 'f' || digits.back() == 'F' || digits.back() == 'h'
                   || digits.back() == 'H' || digits.back() == 'l' || digits.back() == 'L'))
            digits.pop_back();
        const double value = std::trunc(std::strtod(digits.c_str(), nullptr));
        // A label beyond 32 bits is left to glslang, which refuses it.
        if (!(std::fabs(value) < 4294967296.0))
            continue;
        const long long label = (negative ? -1 : 1) * static_cast<long long>(value);
        const size_t first = negative ? k + 1 : number;
        edits.push_back({t[first].begin, t[number].end - t[first].begin, std::to_string(label)});
    }
    return edits;
}

} // namespace d3d11gl
