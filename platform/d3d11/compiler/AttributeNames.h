#pragma once
// Direct3D's compiler takes attribute names in any case (`[MaxVertexCount(3)]`,
// `[Unroll]`); glslang 12 knows them only in lower case and ignores the
// others with a warning, which for a geometry stage's vertex count ends in
// a failed link. Internal to the compiler helper.

#include <string>

namespace d3d11gl {

// `text` with the name of each attribute that glslang knows, written in
// another case, in lower case; lengths, lines and columns stay.
std::string withAttributeNamesInLowerCase(const std::string& text);

} // namespace d3d11gl
