#include "platform/d3d11/compiler/ConstantExpression.h"

#include <climits>

namespace d3d11gl {

std::optional<long long> negateInteger(const long long& v)
{
    return v != LLONG_MIN ? std::optional<long long>(-v) : std::nullopt;
}

} // namespace d3d11gl
