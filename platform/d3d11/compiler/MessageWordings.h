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

// A message in Direct3D's words, and the column (from 1) of its line where
// it stands; 0 keeps glslang's.
struct Direct3DMessage {
    std::string text;
    unsigned long column = 0;
};

// The message Direct3D's compiler gives for glslang's error `text` ("'=' :
// cannot convert from 'float4' to 'V'") at line `line` (from 1) and column
// `column` (where glslang's parse stopped) of the file `source`; none for a
// message this does not know.
std::optional<Direct3DMessage> inDirect3DsTerms(
    const std::string& text, const std::string& source, int line, unsigned long column);

} // namespace d3d11gl
