#include "platform/d3d11/compiler/ConstantExpression.h"

#include <cctype>
#include <climits>
#include <cstdlib>

namespace d3d11gl {

namespace {

// A size may be given by a macro as `(2)` or `2 * N`.
std::optional<long long> arraySizeOperation(const std::string& op, const long long& a, const long long& b)
{
    long long v = 0;
    if (op == "<<" || op == ">>") {
        if (b < 0 || b >= 32)
            return std::nullopt;
        if (op == ">>")
            v = a >> b;
        else if (__builtin_mul_overflow(a, 1LL << b, &v))
            return std::nullopt;
    } else if (op == "+" || op == "-" || op == "*") {
        if (op == "+" ? __builtin_add_overflow(a, b, &v)
                : op == "-" ? __builtin_sub_overflow(a, b, &v) : __builtin_mul_overflow(a, b, &v))
            return std::nullopt;
    } else {
        if (b == 0 || (a == LLONG_MIN && b == -1))
            return std::nullopt;
        v = op == "/" ? a / b : a % b;
    }
    return v > (1LL << 32) || v < -(1LL << 32) ? std::nullopt : std::optional<long long>(v);
}

std::optional<long long> arraySizeLiteral(const std::string& number)
{
    if (!std::isdigit(static_cast<unsigned char>(number[0])))
        return std::nullopt;
    char* end = nullptr;
    long long v = std::strtoll(number.c_str(), &end, 0);
    while (*end == 'u' || *end == 'U' || *end == 'l' || *end == 'L')
        ++end;
    return *end == '\0' && v <= (1LL << 32) ? std::optional<long long>(v) : std::nullopt;
}

} // namespace

std::optional<long long> negateInteger(const long long& v)
{
    return v != LLONG_MIN ? std::optional<long long>(-v) : std::nullopt;
}

const ConstantExpressionRules<long long>& arraySizeRules()
{
    static const ConstantExpressionRules<long long> rules{
        {{"<<", ">>"}, {"+", "-"}, {"*", "/", "%"}}, arraySizeOperation, negateInteger, arraySizeLiteral};
    return rules;
}

} // namespace d3d11gl
