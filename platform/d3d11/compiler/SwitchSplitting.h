#pragma once
// Mesa 22's GLSL compiler turns a switch into one `if` nested in the one
// before for every case, and llvmpipe keeps at most 80 nested conditions:
// from the 80th case on a switch took the default or left its result
// unwritten, and the nesting made the driver's compile grow with the
// square of the cases (a thousand cases took the helper's check and the
// program's link half a minute each). Internal to the compiler helper.

#include <string>

namespace d3d11gl {

// How many cases one switch of the generated GLSL keeps at most.
inline constexpr size_t kSwitchCasesPerSwitch = 16;

// `glsl` (as SPIRV-Cross writes it) with each switch of more cases than
// kSwitchCasesPerSwitch over integer labels, none of whose cases falls
// through into the next, made a binary search by `if` on the selector
// (evaluated once) down to switches of at most that many cases, each with
// the default's code. A switch of another form is left as it is.
std::string withSwitchesSplit(const std::string& glsl);

} // namespace d3d11gl
