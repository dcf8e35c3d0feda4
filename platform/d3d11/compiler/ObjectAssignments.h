#pragma once
// A global texture, buffer or sampler that a function assigns (`t1 = t2;`):
// Direct3D's compiler resolves at compile time which resource each object
// expression names, so such an assignment only changes which resource the
// name stands for from there on. glslang 12 refuses a store to a resource
// variable; a static copy of the object is one it takes, and its
// legalization resolves the copies as Direct3D's compiler does (or refuses
// where the resource cannot be known at compile time). The resource keeps
// its declaration, name and register. Internal to the compiler helper.

#include "platform/d3d11/compiler/RewriteStep.h"

#include <vector>

namespace d3d11gl::rewriting {

// Edits that declare, after the declaration of each global object (not an
// array) that a function body assigns, a static copy of it initialised with
// it, and make each use of the global in a function body a use of the copy.
std::vector<Edit> objectAssignmentEdits(const FileContext& file);

} // namespace d3d11gl::rewriting
