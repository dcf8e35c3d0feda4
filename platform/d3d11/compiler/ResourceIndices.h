#pragma once
// Direct3D 11 (shader model 5.0 and below) selects an element of an array of
// resources (textures, samplers, buffers, writable views) only by an index
// its compiler knows: a literal once it has unrolled the loops and folded the
// constants (X3512). OpenGL indexes such arrays by any value the invocations
// share, so the compile keeps loop counters as they are and refuses here
// only what Direct3D's compiler cannot make a literal.

#include "platform/d3d11/compiler/SourcePlace.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace d3d11gl {

// The name of the first array of resources of the module (legalized) that
// is indexed by a value known only when the program runs ("" when the array
// has no name), or none. Known while compiling: constants, values computed
// from them, and the counters of loops Direct3D's compiler unrolls (a loop
// not marked [loop] that one of its exits leaves by a condition known while
// compiling), including values chosen by conditions known while compiling.
// Known only when the program runs: what a uniform, a constant buffer, an
// input, a texture or a buffer gives, the counters of a [loop] loop or of a
// loop whose every exit depends on such values, and what depends on them.
std::optional<std::string> runtimeResourceIndex(const std::vector<uint32_t>& spirv);

// The least of the markers in [first, last] (32-bit constants) that the
// module (legalized) combines by exclusive or with a value known only when
// the program runs, as above, or none: a rewrite that replaces an index by
// tests of it leaves such a marker on it (SamplerArrays.h).
std::optional<uint32_t> runtimeMarkedIndex(const std::vector<uint32_t>& spirv, uint32_t first, uint32_t last);

// Where the index found as above stands, from the OpLine before its access
// in a module glslang made with its debug lines (legalized as the other);
// empty where the module holds none there.
std::optional<SourcePlace> runtimeResourceIndexPlace(const std::vector<uint32_t>& spirvWithLines);

} // namespace d3d11gl
