#pragma once
// An initializer list that fills an aggregate (an array of vectors or
// matrices, a structure, an array of them) from a flat run of scalars, as
// Direct3D allows, is given the braces and constructors of the aggregate:
// `type name[dims] = { ... }` whose list does not have the aggregate's
// shape is rebuilt from its scalars (AggregateFill). The size of each value
// comes from the table of names; the members of structures, those defined
// inside another (unnamed ones too) included, from ProgramShapes'
// knownStructs. A local array of objects given a list
// (`Texture2D q[2] = {a, b};`), on which glslang 12 makes invalid SPIR-V,
// is declared alone and given its elements one by one; so is a local whose
// structures hold an array of objects (`struct S { Texture2D t[2]; }`), on
// whose list glslang 12 crashes: `S q; q.t[0] = a; q.t[1] = b;`. Internal to
// the compiler helper.
#include "platform/d3d11/compiler/RewriteStep.h"

#include <vector>

namespace d3d11gl::rewriting {

std::vector<Edit> flatInitializerEdits(const FileContext& file);

} // namespace d3d11gl::rewriting
