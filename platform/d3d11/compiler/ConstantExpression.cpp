#include "platform/d3d11/compiler/ConstantExpression.h"

#include <algorithm>
#include <climits>

namespace d3d11gl {

namespace {

class Evaluation {
public:
    Evaluation(const std::vector<std::string>& texts, const ConstantExpressionRules& rules)
        : t_(texts), rules_(rules)
    {
    }
    std::optional<long long> value()
    {
        std::optional<long long> v = binary(0);
        return v && at_ == t_.size() ? v : std::nullopt;
    }

private:
    bool take(const char* p)
    {
        if (at_ < t_.size() && t_[at_] == p) {
            ++at_;
            return true;
        }
        return false;
    }
    // The operands of the operators of `level` and above, joined left to right.
    std::optional<long long> binary(size_t level)
    {
        if (level == rules_.levels.size())
            return unary();
        const std::vector<std::string>& operators = rules_.levels[level];
        std::optional<long long> v = binary(level + 1);
        while (v && at_ < t_.size() && std::find(operators.begin(), operators.end(), t_[at_]) != operators.end()) {
            const std::string& op = t_[at_++];
            std::optional<long long> r = binary(level + 1);
            v = r ? rules_.apply(op, *v, *r) : std::nullopt;
        }
        return v;
    }
    // Signs and parentheses nest by recursion: past kMaxDepth of them (no
    // real program comes near) the expression has no value, rather than
    // the helper running out of stack.
    std::optional<long long> unary()
    {
        if (++depth_ > kMaxDepth)
            return std::nullopt;
        std::optional<long long> v = signedOperand();
        --depth_;
        return v;
    }
    std::optional<long long> signedOperand()
    {
        if (take("-")) {
            std::optional<long long> v = unary();
            return v && *v != LLONG_MIN ? std::optional<long long>(-*v) : std::nullopt;
        }
        if (take("+"))
            return unary();
        if (take("(")) {
            std::optional<long long> v = binary(0);
            return v && take(")") ? v : std::nullopt;
        }
        if (at_ >= t_.size())
            return std::nullopt;
        return rules_.literal(t_[at_++]);
    }

    const std::vector<std::string>& t_;
    static constexpr int kMaxDepth = 256;

    const ConstantExpressionRules& rules_;
    size_t at_ = 0;
    int depth_ = 0;
};

} // namespace

std::optional<long long> constantExpressionValue(const std::vector<std::string>& texts,
    const ConstantExpressionRules& rules)
{
    return Evaluation(texts, rules).value();
}

} // namespace d3d11gl
