#pragma once
// The names of HLSL's intrinsic functions (Shader Model 4 and 5, with the
// Direct3D 9 texture functions the compiler still accepts) and of the methods
// of its objects, to tell a call of an intrinsic with wrong arguments from a
// call of a name declared nowhere.

#include <string_view>

namespace d3d11gl {

bool isIntrinsicName(std::string_view name);

// A method of a texture, buffer, stream or patch object (`Sample`, `Load`,
// `GetDimensions`, `Append`...).
bool isObjectMethodName(std::string_view name);

} // namespace d3d11gl
