#pragma once
// Direct3D's warning of an implicit truncation (X3206), found in glslang's
// typed tree of a parsed stage rather than in its text.

#include "platform/d3d11/compiler/Diagnostics.h"

#include <functional>
#include <set>
#include <string>
#include <utility>

namespace glslang {
class TIntermediate;
}

namespace d3d11gl {

// One "file(line,column): warning X3206: implicit truncation of vector type"
// line for each place where the program narrows a value without saying so:
// a vector to a shorter vector or a scalar, a matrix to a smaller matrix or a
// scalar, in an initialisation, assignment, return, argument, operand or
// member store. glslang builds an explicit cast `(float3)v` as it builds an
// implicit conversion, so a line of `sources` that holds a cast to a named
// type (`(T)x`) gets no warning: a missed warning rather than a wrong one.
// Places are skipped that the layer's own code holds: the preamble,
// functions named `d3d11gl_...`, glslang's wrapper of the entry point, and
// the lines of `skipped` (file, line) that already carry such a warning.
// `unnamed` in a file position becomes `shownName`. The tree's columns are
// those of the program as parsed; `sourceColumn` (file, line, column), when
// given, says where that token stands on the file's line (0: unknown).
std::string truncationWarnings(const glslang::TIntermediate& tree, const SourceTexts& sources,
    const std::string& shownName, const std::string& unnamed, const std::set<std::pair<std::string, int>>& skipped,
    const std::function<int(const std::string&, int, int)>& sourceColumn = nullptr);

} // namespace d3d11gl
