#pragma once
// Direct3D converts a structure to one of another type with the same members
// (in type and order) where one is returned, assigned or passed. These find
// such pairs of structures, name and define the functions that convert
// between them, and find the structure type a value goes to.
// Internal to the compiler helper.

#include "platform/d3d11/compiler/RewriteStep.h"

#include <cstddef>
#include <string>
#include <vector>

namespace d3d11gl::rewriting {

// True when structures `a` and `b` differ but have members of the same
// types in the same order.
bool sameMembers(const ProgramShapes& shapes, const std::string& a, const std::string& b);

// True when some other structure of the program has `type`'s members.
bool hasSameMembersAsAnother(const ProgramShapes& shapes, const std::string& type);

// The one member of structure `type` when it is an array; null otherwise.
// Direct3D assigns such a structure to an array of the member's type and
// length, and the array to it.
const StructField* soleArrayMember(const ProgramShapes& shapes, const std::string& type);

// The function that gives a structure of type `to` from one of the same members.
std::string conversionFunction(const std::string& to);

// `to`'s conversion from `from`, member by member. Both must be structures
// of `shapes` with the same members (or the same structure).
std::string conversionDefinition(const ProgramShapes& shapes, const std::string& to, const std::string& from);

// The type of what the "=" at `eq` assigns to, as `names` know it: a
// declared name, or a name and members and elements of it. Empty when it
// is not known or is an array.
std::string assignedType(const std::vector<Token>& t, size_t eq, const NameTable& names);

// After each structure of the file that has the members of another, the
// functions that convert between them (defined where both are known) and
// from itself, for calls that are given either.
std::vector<Edit> structConversionDefinitionEdits(const FileContext& file);

// Wraps what goes to a structure on `line`: returned values, assigned
// values, or arguments of calls to `function`, in the conversion to it; an
// assignment between an array and a structure of one array member names
// the member.
std::vector<Edit> convertedStructureEdits(
    const FileContext& file, int line, SourceRewriter::Conversion kind, const std::string& function);

} // namespace d3d11gl::rewriting
