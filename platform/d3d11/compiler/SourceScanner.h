#pragma once
// Reads what SPIR-V does not keep from preprocessed HLSL: the declared type
// name and the initializer of each global (and cbuffer member) declaration,
// the parameters of global functions, and the spelling of semantics (glslang
// upper-cases them).

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace d3d11gl {

struct DeclaredVariable {
    std::string typeName;          // "float3", "bool", "min16float2x2", "Texture2D<>", ...
    std::string element;           // of a template type, its first argument, typedefs resolved ("unorm float4")
    bool isStatic = false;
    bool hasInitializer = false;   // an initializer of literals, constructors and reads of earlier static constants
    std::vector<double> values;    // its scalars, flattened in source order
    // Of the registers a declaration gives, the one for the target scanned
    // for (StageRegisters.h) stands in these two.
    int32_t packOffset = -1;       // byte offset given by packoffset(c<n>.<x>) or register(c<n>), else -1
    std::string registerName;      // "t3", "s1", ... as given by register(...), lower case; empty when none
    std::string objectRegisters;   // the classes of object registers (t, s, u) it is given for the target: "ts"
    // The register of each class it is given for the target ('t' -> "t2"):
    // a structure of a texture and a sampler takes one of each, and a
    // resource the one of its own class, whichever was written last.
    std::map<char, std::string> classRegisters;
    std::string placementError;    // why Direct3D's compiler refuses its register or packoffset; empty when it does not
    size_t placementAt = 0;        // the byte offset in the program of the `register` or `packoffset` refused
    std::string semantic;          // as written ("TEXCOORD1"); empty when none
    bool rowMajor = false;         // a matrix declared row_major, or under #pragma pack_matrix(row_major)
    uint32_t order = 0;            // position among the global declarations, from 0
    uint32_t elements = 0;         // for an array of one dimension of literal size, its element count; else 0
    uint32_t registers = 1;        // the elements of an array of literal sizes, of every dimension; else 1
    bool isArray = false;          // declared with array dimensions
    uint32_t sampleCount = 0;      // of a multisample texture, as its type gives it; 0 when it gives none
};

// Element k of an array of samplers `s[n]` is compiled as a sampler of its
// own, named s + samplerElementInfix + k: GLSL has no arrays of separate
// samplers. Reflection lists the array again.
inline constexpr const char* samplerElementInfix = "_element";

// A variable, parameter or structure member declared as a matrix of
// integers or booleans of at least two rows and two columns.
struct IntegerMatrix {
    std::string element; // "int", "uint" or "bool": the type of one element
    uint32_t rows = 0;
    uint32_t columns = 0;
    uint32_t arrayDimensions = 0;
};

// One parameter of a function as declared.
struct DeclaredParameter {
    std::string typeName;
    bool isOutput = false;      // out or inout
    bool hasDefault = false;
};

// A parameter or the result of a function, as its signature reads it.
struct DeclaredSemantic {
    std::string name;     // of the parameter; empty for the result
    std::string typeName;
    std::string semantic; // as written ("TEXCOORD1"); empty when none
    bool rowMajor = false; // a matrix declared row_major, or under #pragma pack_matrix(row_major)
    uint32_t dimensions = 0; // of a parameter declared as an array
    uint32_t registers = 1;  // of such an array, its elements over every dimension; 0 for a size that is no literal
    std::string element; // of a template type ("InputPatch<>", "Texture2D<>"), its first argument
    uint32_t sampleCount = 0; // of a multisample texture, as declared (0 when not given)
    // The register of each class given to a parameter for the target
    // ('t' -> "t2"), as a global's (StageRegisters.h).
    std::map<char, std::string> classRegisters;
};

// A cbuffer or tbuffer: its keyword, the register given to it for the
// target ("b2", "t3"; lower case, empty when none) and its position among
// the global declarations.
struct DeclaredBuffer {
    std::string keyword;
    std::string registerName;
    // A `b` register with letters after its number (`b0abc`): Direct3D's
    // compiler reads no slot from it and binds the buffer to none.
    bool unreadRegister = false;
    uint32_t order = 0;
};

struct SourceFacts {
    std::map<std::string, DeclaredVariable> variables;
    std::map<std::string, DeclaredBuffer> buffers;
    // The declared type name of each member of each named structure.
    std::map<std::string, std::map<std::string, std::string>> structMembers;
    // The members of each named structure in declaration order.
    std::map<std::string, std::vector<std::string>> structMemberOrder;
    // The members of each named structure declared as arrays, with their
    // elements over every dimension (0 when a size is no literal).
    std::map<std::string, std::map<std::string, uint32_t>> structArrayMembers;
    // The members of each named structure whose matrices are row_major
    // (declared so, or under #pragma pack_matrix(row_major)).
    std::map<std::string, std::set<std::string>> rowMajorMembers;
    // The typedefs that give their matrices a majority (true: row_major): by
    // a qualifier, through the typedef they name, or as the pack_matrix
    // pragma in force where they are declared. A typedef declared before any
    // pragma gives none; the majority where it is used applies.
    std::map<std::string, bool> typedefRowMajor;
    // The stride in bytes of each structure that structured buffers hold
    // as words (PackedStructuredBuffers.h), as Direct3D packs it; set by
    // the front end once the program's rewrites know them.
    std::map<std::string, uint32_t> packedElementStrides;
    // Each declaration (prototype or definition) of each global function.
    std::map<std::string, std::vector<std::vector<DeclaredParameter>>> functions;
    // Of each declaration, in the order of `functions`: its result, then its parameters.
    std::map<std::string, std::vector<std::vector<DeclaredSemantic>>> semantics;
    // Structures some member of which, at any depth, carries a semantic of its own.
    std::set<std::string> structsWithSemantics;
    // The semantics written on the members of each structure, upper-cased,
    // without their index digits ("SV_TARGET").
    std::map<std::string, std::set<std::string>> memberSemantics;
    std::map<std::string, std::string> semanticSpelling; // upper-case -> as written, both without the index digits
    // Each name declared as an integer matrix wherever it is declared:
    // globals, locals and parameters, and apart from them structure members.
    // A name also declared with another type anywhere is left out.
    std::map<std::string, IntegerMatrix> integerMatrices;
    std::map<std::string, IntegerMatrix> integerMatrixMembers;
};

// "int2x2" -> {"int", 2, 2}; false for a name that is no matrix of integers
// or booleans of at least two rows and columns (min16int, min12int,
// min16uint and dword matrices count as int or uint).
bool integerMatrixType(const std::string& typeName, IntegerMatrix& out);

// Where a `#pragma pack_matrix(row_major)` or `(column_major)` of the
// preprocessed program stands (a byte offset) and the packing it sets for
// the declarations after it.
struct MatrixPackingPragma {
    size_t at = 0;
    bool rowMajor = false;
    bool fromFlags = false; // the packing a compile flag sets, before everything
};
std::vector<MatrixPackingPragma> matrixPackingPragmas(const std::string& preprocessed);

// `target` ("ps_5_0") chooses among registers given per profile; with none,
// a register given with a profile applies to no target.
SourceFacts scanHlslSource(const std::string& preprocessed, const std::string& target = {});

namespace rewriting {
struct Token;
}
// The same from the front end's tokens of the preprocessed program, with the
// packing pragmas of its text.
SourceFacts scanHlslSource(const std::vector<rewriting::Token>& preprocessed, const std::string& target = {},
    const std::vector<MatrixPackingPragma>& pragmas = {});

} // namespace d3d11gl
