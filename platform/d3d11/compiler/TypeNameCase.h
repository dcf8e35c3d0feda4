#pragma once
// Direct3D's compiler takes the type names `matrix` and `vector` in any case
// (`Matrix m = ...;`, `VECTOR v;`): its predefined names are not
// case-sensitive, and `MATRIX` and `VECTOR` stand for float4x4 and float4.
// So are the texture objects' (`texture2D`, `textureCUBE`). glslang 12
// knows only one spelling of each. Internal to the compiler
// helper.

#include <string>

namespace d3d11gl {

// `text` with each `matrix`, `vector` or texture object's name written in
// another case and used as a type (a declared name or a template's `<`
// follows it) respelt: as the language spells it before `<`, else as
// float4x4, float4 or the texture's name. A program that declares a
// type, variable or function of that spelling keeps it. Lines stay.
std::string withTypeNamesInLowerCase(const std::string& text);

} // namespace d3d11gl
