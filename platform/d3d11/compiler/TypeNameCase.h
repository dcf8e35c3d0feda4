#pragma once
// Direct3D's compiler takes the type names `matrix` and `vector` in any case
// (`Matrix m = ...;`, `VECTOR v;`): its predefined names are not
// case-sensitive, and `MATRIX` and `VECTOR` stand for float4x4 and float4.
// glslang 12 knows only the lower-case keywords. Internal to the compiler
// helper.

#include <string>

namespace d3d11gl {

// `text` with each `matrix` or `vector` written in another case and used as
// a type (a declared name or a template's `<` follows it) respelt: in lower
// case before `<`, else as float4x4 or float4. A program that declares a
// type, variable or function of that spelling keeps it. Lines stay.
std::string withTypeNamesInLowerCase(const std::string& text);

} // namespace d3d11gl
