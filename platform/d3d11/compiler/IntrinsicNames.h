#pragma once
// The names of HLSL's intrinsic functions (Shader Model 4 and 5, with the
// Direct3D 9 texture functions the compiler still accepts) and of the methods
// of its objects, to tell a call of an intrinsic with wrong arguments from a
// call of a name declared nowhere.

#include <cstddef>
#include <string_view>

namespace d3d11gl {

bool isIntrinsicName(std::string_view name);

// Whether the intrinsic function `name` of Shader Model 4 and 5 has an
// overload of `count` parameters; also for a name whose counts are not
// listed (printf, the wave operations, the tessellation factor functions).
bool intrinsicTakes(std::string_view name, size_t count);

// A method of a texture, buffer, stream or patch object (`Sample`, `Load`,
// `GetDimensions`, `Append`...).
bool isObjectMethodName(std::string_view name);

} // namespace d3d11gl
