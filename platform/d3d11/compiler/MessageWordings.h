#pragma once
// glslang's words for mistakes of meaning said as Direct3D's compiler says
// them: a value that cannot be converted (X3017), a function left without
// its value (X3080), a value returned from a void function (X3079), an
// assignment to a constant (X3025), a constant index past an array's end
// (X3504). Where Direct3D's words need what glslang's message leaves out
// and the source does not tell (the type of a returned expression), the
// message is said plainly, without glslang's terms. Internal to the
// compiler helper.

#include <optional>
#include <string>

namespace d3d11gl {

// The text Direct3D's compiler gives for glslang's error `text` ("'=' :
// cannot convert from 'float4' to 'V'") of line `line` (from 1) of the file
// `source`; none for a message this does not know.
std::optional<std::string> inDirect3DsTerms(const std::string& text, const std::string& source, int line);

} // namespace d3d11gl
