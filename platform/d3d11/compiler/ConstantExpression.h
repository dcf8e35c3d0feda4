#pragma once
// The value of an integer constant expression of literals, read from the
// texts of its tokens: binary operators in levels of precedence, each taken
// left to right, unary - and +, and parentheses. A declaration's array size
// and a register's offset are read with it, each by rules of its own: which
// operators there are, what an operation may give, how a literal reads.
// Internal to the compiler helper.

#include <optional>
#include <string>
#include <vector>

namespace d3d11gl {

struct ConstantExpressionRules {
    // The binary operators, lowest precedence first.
    std::vector<std::vector<std::string>> levels;
    // The value of `a op b`; none when it is refused (a division by zero, a
    // result out of range).
    std::optional<long long> (*apply)(const std::string& op, long long a, long long b) = nullptr;
    // The value of a token that is no operator or parenthesis; none when it
    // is no literal.
    std::optional<long long> (*literal)(const std::string& text) = nullptr;
};

// The value of the expression that all of `texts` spell; none when they
// spell none, or when the rules refuse one of its operations or literals.
std::optional<long long> constantExpressionValue(const std::vector<std::string>& texts,
    const ConstantExpressionRules& rules);

} // namespace d3d11gl
