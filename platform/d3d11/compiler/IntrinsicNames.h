#pragma once
// The names of HLSL's intrinsic functions (Shader Model 4 and 5, with the
// Direct3D 9 texture functions the compiler still accepts), to tell a call
// of an intrinsic with wrong arguments from a call of a name declared nowhere.

#include <string_view>

namespace d3d11gl {

bool isIntrinsicName(std::string_view name);

} // namespace d3d11gl
