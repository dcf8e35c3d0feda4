#pragma once
// Direct3D packs the elements of a structured buffer tightly: each scalar,
// vector or matrix follows the one before at the next multiple of 4 bytes,
// through arrays and structures without padding, and the stride is the sum
// of their sizes (`struct { uint a; float2 b; }`: b at 4, stride 12); a
// matrix lies by rows when row_major, else by columns, without padding.
// GLSL's std430 aligns a two-component vector to 8 bytes and a larger one to
// 16, pads a matrix's rows or columns, an array's elements and a structure
// alike, and pads the stride to the largest alignment, so such an element
// has no GLSL layout. A structured buffer of such elements (32-bit scalars,
// vectors, bools and float matrices, declared through typedefs, arrays and
// structures; any element holding a matrix, whose majority glslang would
// not keep) is compiled as a buffer of 32-bit words: each read of an element
// assembles it from its words, and a read-write buffer's plain assignments
// of an element, a member or a part of a member (a member of its
// structures, an element of its arrays) store them. Internal to the
// compiler helper.

#include "platform/d3d11/compiler/Direct3DRefusals.h"
#include "platform/d3d11/compiler/RewriteTokens.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace d3d11gl {

struct ProgramShapes;
namespace rewriting {
class NameTable;
}

// A scalar, vector or matrix of the element.
struct PackedMember {
    std::string name;   // the element's member that holds it
    std::string path;   // from that member to it: "", ".a", "[1]", "[0].b"
    char kind = 'f';    // 'f' float, 'i' int, 'u' uint, 'b' bool
    int components = 1; // 1 to 4; of a matrix, rows * columns
    int rows = 0, columns = 0; // of a float matrix; 0 for a scalar or vector
    bool rowMajor = false;     // of a matrix, as Direct3D lays it
    uint32_t word = 0;  // its first word within the element
    uint32_t std430 = 0; // the byte std430 would place it at
};

// A member of the element as the program declares it.
struct PackedField {
    std::string name;
    std::string type;      // as the program spells it
    std::vector<int> dims; // its array dimensions
};

// A part of a member of a read-write buffer's element that the program
// assigns (`u[i].m.a[k] = v`): the member, the path from it with each
// index 0 (".a[0]"), the parameter its value is passed as, its first word
// with each index 0, the words each index steps over, and its scalars,
// vectors and matrices from its first word on.
struct PackedPart {
    std::string member;
    std::string path;
    std::string parameter; // "float3 v", "Inner v[2]"
    uint32_t word = 0;
    std::vector<uint32_t> strides;
    std::vector<PackedMember> members; // their words and paths from the part's
};

struct PackedBuffer {
    std::string name;
    std::string element;
    std::vector<PackedField> fields;
    std::vector<PackedMember> members; // every scalar, vector and matrix, in order
    std::vector<PackedPart> parts;     // of a read-write buffer, in the order the program writes them
    uint32_t words = 0; // the element's stride in words
    bool writable = false; // a global RWStructuredBuffer, AppendStructuredBuffer or ConsumeStructuredBuffer
    std::string kind = "StructuredBuffer"; // the declared kind
};

// The global `StructuredBuffer<S> name` declarations of `preprocessed` (the
// whole program) whose element S, made of 32-bit scalars, vectors, bools and
// float matrices (through typedefs, arrays and structures), std430 cannot
// lay out as Direct3D does (or which holds a matrix), and the global
// `RWStructuredBuffer<S> name`, `AppendStructuredBuffer<S> name` and
// `ConsumeStructuredBuffer<S> name` ones alike. The table of names of the
// same tokens tells a global from a parameter or a local, and follows
// typedefs. `rowMajor` (the source scan's rowMajorMembers: each structure's
// members whose matrices are row_major) gives the majority of matrix
// members; with none they are column_major.
using RowMajorMembers = std::map<std::string, std::set<std::string>>;
std::vector<PackedBuffer> tightlyPackedBuffers(
    const std::string& preprocessed, const ProgramShapes& shapes, const RowMajorMembers* rowMajor = nullptr);
std::vector<PackedBuffer> tightlyPackedBuffers(const std::vector<rewriting::Token>& preprocessed,
    const rewriting::NameTable& names, const ProgramShapes& shapes, const RowMajorMembers* rowMajor = nullptr);

// One line of glslang's log form at the first write to a packed
// RWStructuredBuffer that is not a plain assignment of an element or of a
// member (a compound assignment, `++`, a write to a member's component, an
// Interlocked function's destination, an out argument) or a use of a packed
// read-write, append or consume buffer not indexed nor called a method of;
// empty when there is none. Functions in `dropped` (left out of the
// program) are not looked at.
std::string writablePackedBuffersRefused(const std::vector<rewriting::Token>& t, const rewriting::NameTable& names,
    const ProgramShapes& shapes, const std::function<TokenPlace(const rewriting::Token&)>& place,
    const RowMajorMembers* rowMajor = nullptr, const std::set<std::string>& dropped = {});

// The functions outside `reached` (those the entry point calls, see
// reachedFunctions) that hold a use writablePackedBuffersRefused refuses:
// Direct3D's compiler compiles only what the entry point reaches, so
// another entry's writes (a compute stage's, in a file of several stages)
// are left out with their functions instead of refusing this one.
std::set<std::string> unreachedFunctionsRefusingPackedUses(const std::vector<rewriting::Token>& t,
    const rewriting::NameTable& names, const ProgramShapes& shapes, const RowMajorMembers* rowMajor,
    const std::set<std::string>& reached);

namespace rewriting {
struct FileContext;
}
// Edits that declare every structured buffer of an element type of
// `buffers` (globals, parameters and locals) as a buffer of words, add the
// functions that read such an element and the dimensions after the
// element's structure on the same line, and make every `name[i]`,
// `name.Load(i)` and `name.GetDimensions(n, s)` of such a buffer call them
// with the buffer; a local or parameter of a buffer's name and of another
// type (the table of names tells) is left alone. A packed append or consume
// buffer becomes a read-write buffer of words whose hidden counter gives
// the element that Append writes (IncrementCounter) and Consume reads
// (DecrementCounter). Lines stay.
std::vector<rewriting::Edit> packedBufferEdits(
    const rewriting::FileContext& file, const std::vector<PackedBuffer>& buffers);

} // namespace d3d11gl
