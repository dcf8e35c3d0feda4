#include "platform/d3d11/compiler/ConstructRewrites.h"

#include <cmath>
#include <cstdlib>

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

} // namespace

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
