#pragma once
// The entry point among functions of its name. glslang 12 takes a prototype
// of the entry point for the entry point and then finds no body for it, and
// it cannot tell the entry point from other overloads of its name. The step
// here drops or renames the entry point's prototypes and gives the other
// overloads (and the calls of them) a name of their own. Internal to the
// compiler helper.

#include "platform/d3d11/compiler/RewriteStep.h"

#include <set>
#include <string>
#include <vector>

namespace d3d11gl::rewriting {

// The parameter types of the function whose parameter list opens at `open`
// (names, semantics, defaults and "in" left out), and whether each parameter
// could be an entry point's: it carries a semantic, is uniform, or is a
// structure, a stream or a patch.
std::string parameterTypes(const std::vector<Token>& t, size_t open, const ProgramShapes* shapes, bool& entryLike);

// What the step knows of the entry point of the program.
struct EntryNames {
    std::string entry;
    // The name the other overloads of the entry point take; empty when it
    // has none.
    std::string overloadStandIn;
    // The name that the entry point's prototypes and the calls of it take
    // where the program calls the entry point after a prototype: a function
    // of that name that calls the entry point follows its definition.
    std::string calledStandIn;
    // The parameter types of the declarations that are the entry point.
    std::set<std::string> entryParameterTypes;
};

// The edits to one file that the entry point needs. Only calls (a name
// followed by "(") and function declarations are renamed, never members or
// variables of the entry point's name.
std::vector<Edit> entryPointEdits(const FileContext& file, const EntryNames& names);

} // namespace d3d11gl::rewriting
