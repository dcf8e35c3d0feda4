#pragma once
// The value of a constant expression of literals, read from the texts of its
// tokens: binary operators in levels of precedence, each taken left to right,
// unary - and +, and parentheses. A declaration's array size, a multisample
// texture's sample count and a register's offset are read with it, each by rules of its own: which
// operators there are, what an operation may give, how a literal reads, the
// type of its values. Internal to the compiler helper.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace d3d11gl {

template <class Value>
struct ConstantExpressionRules {
    // The binary operators, lowest precedence first.
    std::vector<std::vector<std::string>> levels;
    // The value of `a op b`; none when it is refused (a division by zero, a
    // result out of range).
    std::optional<Value> (*apply)(const std::string& op, const Value& a, const Value& b) = nullptr;
    // The value of `-v`; none when it is out of range.
    std::optional<Value> (*negate)(const Value& v) = nullptr;
    // The value of a token that is no operator or parenthesis; none when it
    // is no literal.
    std::optional<Value> (*literal)(const std::string& text) = nullptr;
};

// Signs and parentheses nest by recursion: past this depth (no real program
// comes near) an expression has no value, rather than the helper running out
// of stack.
inline constexpr int kConstantExpressionDepth = 256;

// The value of the expression that all of `texts` spell; none when they
// spell none, or when the rules refuse one of its operations or literals.
template <class Value>
std::optional<Value> constantExpressionValue(const std::vector<std::string>& texts,
    const ConstantExpressionRules<Value>& rules)
{
    struct Evaluation {
        const std::vector<std::string>& t;
        const ConstantExpressionRules<Value>& rules;
        size_t at = 0;
        int depth = 0;

        bool take(const char* p)
        {
            if (at < t.size() && t[at] == p) {
                ++at;
                return true;
            }
            return false;
        }
        // The operands of the operators of `level` and above, joined left to right.
        std::optional<Value> binary(size_t level)
        {
            if (level == rules.levels.size())
                return unary();
            const std::vector<std::string>& operators = rules.levels[level];
            std::optional<Value> v = binary(level + 1);
            while (v && at < t.size() && std::find(operators.begin(), operators.end(), t[at]) != operators.end()) {
                const std::string& op = t[at++];
                std::optional<Value> r = binary(level + 1);
                v = r ? rules.apply(op, *v, *r) : std::nullopt;
            }
            return v;
        }
        std::optional<Value> unary()
        {
            if (++depth > kConstantExpressionDepth)
                return std::nullopt;
            std::optional<Value> v = signedOperand();
            --depth;
            return v;
        }
        std::optional<Value> signedOperand()
        {
            if (take("-")) {
                std::optional<Value> v = unary();
                return v ? rules.negate(*v) : std::nullopt;
            }
            if (take("+"))
                return unary();
            if (take("(")) {
                std::optional<Value> v = binary(0);
                return v && take(")") ? v : std::nullopt;
            }
            if (at >= t.size())
                return std::nullopt;
            return rules.literal(t[at++]);
        }
    };
    Evaluation e{texts, rules};
    std::optional<Value> v = e.binary(0);
    return v && e.at == texts.size() ? v : std::nullopt;
}

// -v of an integer; none for the one value whose negation overflows.
std::optional<long long> negateInteger(const long long& v);

// How an array size and a multisample texture's sample count read: integer
// literals (decimal, hexadecimal or octal, with u and l suffixes),
// parentheses and + - * / % << >>; no value for anything else, a division by
// zero or a value past 2^32, also on the way.
const ConstantExpressionRules<long long>& arraySizeRules();

} // namespace d3d11gl
