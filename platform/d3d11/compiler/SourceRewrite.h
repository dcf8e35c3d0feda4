#pragma once
// Rewrites HLSL that Direct3D's compiler takes and glslang 12 refuses or
// miscompiles into HLSL of the same meaning that glslang takes. Works on the
// program as the compiler sees it (preprocessed once, with every included
// file, the macros expanded and only the live branches of each #if; its
// #line markers name the user's files), and keeps every line where it was,
// so that messages still point at the user's lines:
// - unary minus on a comparison, `-(a < b)` (also through an object-like
//   macro defined as `-`, as in `#define cmp -`), becomes `(0-(a < b))`: the
//   comparison's bools promote to int, -1 or 0, as in Direct3D;
// - a matrix swizzle of several elements, `m._m00_m10` or `m._11_21`, is
//   built from single elements, which glslang translates; where the matrix is
//   an expression that calls, assigns or increments (or a macro's parameter),
//   it goes through a function that takes the matrix, so that it is
//   evaluated once;
// - an initializer list that fills an aggregate (an array of vectors or
//   matrices, a structure, an array of them) from a flat run of scalars, as
//   Direct3D allows, is given the braces and constructors of the aggregate
//   (an object member takes one object value whole; a structure defined
//   inside another, named or not, is filled as any member), and a local
//   array of objects given a list, or a local whose structures hold an
//   array of objects, is given its elements (members) one by one;
// - on request, a structure that is returned, assigned or passed where one
//   of another type with the same members is expected goes through a
//   conversion function defined after the structures;
// - a geometry stage's stream parameters that its entry point never names
//   are blanked, a stream held in arrays of one and structures of one
//   member (`inout S vout[1]`, used as `vout[0].s.so`) becomes the stream,
//   and its InputPatch inputs become input primitives (StreamParameters.h);
// - a floating-point literal as a case label becomes the integer Direct3D
//   converts it to (`case 2.1f:` is `case 2:`), and so does a constant
//   array size of floating-point or boolean literals (`float b[4.1]` is
//   `float b[4]`, `float d[true]` is `float d[1]`);
// - a vector constructed from a named array of as many scalars,
//   `uint4(arr)`, is given the array's elements one by one, and one
//   constructed from a structure of as many components, `float4(s)`, its
//   members;
// - the entry point's prototypes are dropped, and functions that share its
//   name take another; where the program calls the entry point after a
//   prototype, the prototype and the calls name a function that calls it;
//   of a patch constant function's overloads, all but the last defined one
//   (Direct3D's choice) take another name (EntryOverloads);
// - the location of `Load` on a Texture1D is cast to int2, so that a scalar
//   is promoted as for every other texture kind, and on a Buffer to int, so
//   that a vector gives its first component;
// - the `Length` of a texture or buffer becomes a call of a function that
//   asks its GetDimensions (LengthProperties.h);
// - a `static` declaration inside a cbuffer moves behind the buffer: it is a
//   global of its own, not part of the buffer;
// - a global texture, buffer or sampler that a function assigns is read and
//   written through a static copy of it (ObjectAssignments.h);
// - on request, the arguments of a call that Direct3D would truncate from a
//   vector to a scalar parameter get an explicit cast;
// - the initializers of cbuffer members, and of globals that are members
//   of $Globals (neither static nor const, numbers only, arrays of given
//   sizes), are blanked (they are default values, which reflection reads
//   from the source scan, static constants folded);
// - on request, the `;` of an empty member declaration is blanked, and
//   functions the entry point does not reach are left out, and so are the
//   declarations of typed resources the program never names whose element
//   glslang cannot hold (`RWBuffer<float2x2> u;`);
// - `matrix<T, R, C>` becomes `TRxC` and `vector<T, N>` `TN`, and a read of an element, row or
//   element swizzle of an integer or boolean matrix is converted to its
//   integer (boolean) type, as the double (float) stand-in of such a matrix
//   would otherwise compute on it in doubles (floats) (IntegerMatrices);
// - an array of samplers becomes a sampler per element, each read with a
//   literal index;
// - of the registers a declaration gives per profile, only the one for the
//   target compiled for stays, and a register written with an offset in
//   brackets or letters after its number is written as its class and
//   number; a register Direct3D drops (a profile with an offset in
//   brackets, a b register naming none on a variable of numbers) goes
//   (StageRegisters.h);
// - a variable given to an `out` or `inout` parameter through a cast (or of
//   another element type to an `inout` one) is passed to a function of the
//   layer's that converts it in and takes the value back through the cast,
//   and a cast of a variable's element type on the left of `=` stores into
//   the variable (CastStores.h).
//
// README.md in this folder maps the whole compile, from these text steps to
// the runtime, and names the steps that carry each rule of the language.
//
// Where each change is made, in order (HlslFrontEnd.cpp runs them):
// 1. each file, before glslang's preprocessor: pastes that form no single
//    token (prepareForGlslang, TextPreparation.h), which that preprocessor
//    would refuse. This alone cannot wait for the program's one lexing:
//    the preprocessor makes the pastes itself, and the program it gives
//    holds no #define any more; each file is read by the same lexer;
// 2. glslang's preprocessor gives the program, with #line markers;
// 3. the program's preparation, rows over one lexing and one table of names
//    (prepareProgram, TextPreparation.h): effect declarations, initializers
//    that hold shader compiles, state blocks, hints, `struct` and `export`
//    keywords, `unsigned` types, literals, local typedefs
//    named as numeric types, variables of the effect type `texture`, type
//    names of another case, rasterizer-ordered resource types, `precise`
//    written as a name, sample counts given as constant expressions. What
//    of an effect it
//    blanks (state blocks, passes, shader variables) is read for its grammar
//    and names from a lexing of the program before it, with the table of
//    names of step 4 (StateBlockRefusals.h). Under the backwards-compatibility
//    flag, the prepared program's Direct3D 9 style samplers then get a
//    texture of their own each, which their tex2D calls (and their kind)
//    sample (CombinedSamplers.h), and it is lexed again;
// 4. the declaration scan (SourceScanner.h) and, in learnProgram, the table
//    of names of the whole program (NameTable.h), ProgramShapes,
//    ConstructFacts, the tightly packed buffers and the array casts, all
//    from the prepared program's tokens;
// 5. the step table in SourceRewrite.cpp, with what each row needs and
//    gives, in this order: DistanceInputs, MultisampleAccess,
//    ComparisonGathers, GlobalInitializerCalls, LoopVariableScope, LoopExits,
//    CastStores, FloatRemainders, PatchConstantOutput, LeftOut, BufferStatics,
//    ObjectAssignments (each made alone), then UniformParameters, ConstResultTypes, CaseLabels, ArraySizes,
//    ArrayConstructors, NegatedComparisons, MatrixSwizzles, VectorMatrices, Texture1DLoads,
//    LengthProperties, FlatInitializers, MatrixTemplates, IntegerMatrices,
//    StageRegisters, Macros, WrappedStreams, UnusedStreams, PatchInputs, EntryOverloads,
//    StructConversion
//    and ScalarArgumentCasts (made together; two that change the same code
//    are a conflict, see
//    EditSet.h), then SamplerArrays, EmptyDeclarations, LineFixes,
//    MultisampleLoads and PackedStructuredBuffers (each made
//    alone). Every row
//    gives edits to the text as lexed and asks the table of names of that
//    text, which falls back on the program's: which declaration a name is
//    where it stands, its type, whether a token declares, and where each
//    function, its parameters and its body stand. Rows find their way
//    through the tokens with RewriteTokens' matching (groups, the group
//    around a token, the end of a statement or an expression, angle
//    brackets); none keeps a lexer or a bracket count of its own. The
//    runner lexes again only after a row changed the text;
// 6. glslang parses the rewritten program after a preamble that declares,
//    and adds no edit: the stand-ins of matrix types and of intrinsics,
//    integer out-parameter overloads, the words of doubles (asuint of a
//    double, asdouble of vectors), overloads of noise, normalize and
//    refract that glslang lacks, fmod of matrices, the identity that a
//    constant index glslang finds out of range goes through, the functions of
//    matrix swizzles and array casts (HlslFrontEnd.cpp, parseRewritten).
//    What its log asks for at a line (scalar argument casts, empty
//    declarations, line fixes, structure conversions) is added to the rows
//    above, and the program is rewritten and parsed again. On glslang's
//    tree, a scalar spread over a matrix is converted to the matrix's
//    element type (MatrixSplats.h), the entry point is made the caller of
//    global initializers' callers, integer matrices are made exact (IntegerMatrices.h), and
//    the words of doubles are packed and unpacked (IntegerMatrixCheck.h);
// 7. on glslang's SPIR-V, the refusal of integers divided by a constant
//    zero (ArithmeticRules.h), the SPIR-V passes, listed in HlslFrontEnd.cpp
//    (spirvPasses), then legalization, the refusal of a constant index
//    past an array's end in code legalization keeps and of a texel offset
//    of a sample or a Load outside -8 to 7 (ConstantOffsets.h) and the GLSL
//    back end.
// A text with #defines (as the tests give) has the edit steps made in each
// replacement list too (the Macros row).

#include "platform/d3d11/compiler/ConstructRewrites.h"
#include "platform/d3d11/compiler/LineFixes.h"
#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/PackedStructuredBuffers.h"
#include "platform/d3d11/compiler/SourceScanner.h"
#include "platform/d3d11/compiler/TextPreparation.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace d3d11gl {

// Names of object-like macros whose whole replacement is a minus sign.
std::set<std::string> negatingMacros(const std::string& text);

// The shape of a member of a structure as declared.
struct StructField {
    std::string name;
    std::string typeName;
    std::vector<int> dims; // each array dimension; -1 where it is no number
};

// What the rewrites learn from the whole preprocessed program.
struct ProgramShapes {
    std::map<std::string, std::vector<StructField>> structs; // members in order
    // Every structure whose members are all known, with those defined
    // inside another (NameTable::knownStructures): what initializer lists
    // are filled by.
    std::map<std::string, std::vector<StructField>> knownStructs;
    std::vector<std::string> structOrder;                    // as the program defines them
    std::set<std::string> matrixSwizzles;                    // "_m00_m11", zero-based
    bool usesDouble = false;
    // Each global function's declarations: the types of its parameters, and
    // whether each could be an entry point (its parameters and result carry
    // semantics or are structures, streams or patches).
    struct FunctionDeclaration {
        std::string parameterTypes;
        bool canBeEntry = false;
        bool defined = false; // a definition, not a prototype
    };
    std::map<std::string, std::vector<FunctionDeclaration>> functions;
    std::set<std::string> calledFunctions; // names called inside function bodies
};

ProgramShapes learnProgramShapes(const std::string& preprocessed);
// The structures come from `names`, the table of the same tokens.
ProgramShapes learnProgramShapes(const std::vector<rewriting::Token>& preprocessed, const rewriting::NameTable& names);

// The functions a rewritten matrix swizzle calls, for every swizzle of
// `shapes` and every matrix type it fits; they go before the program.
std::string matrixSwizzleFunctions(const ProgramShapes& shapes);

class SourceRewriter {
public:
    // `facts` come from the whole preprocessed program, `negating` from every
    // file of it; both must outlive the rewriter.
    SourceRewriter(const SourceFacts& facts, std::set<std::string> negating);

    // `text` rewritten; `file` is the name glslang reports it under.
    std::string rewrite(const std::string& text, const std::string& file) const;
    // The same; `conflictLine` is the line of `text` (from 1) where two
    // rewrites would change the same text, which cannot both be made (the
    // text returned is then not to be compiled), or 0.
    std::string rewrite(const std::string& text, const std::string& file, int& conflictLine) const;

    // Casts the scalar arguments of calls to `function` on `line` of `file`
    // from now on. False when that was asked before, or when `function` has
    // no single declaration with a scalar input parameter to cast for.
    bool castScalarArguments(const std::string& file, int line, const std::string& function);

    struct Cast {
        std::string file;
        int line = 0;
        std::string function;
    };
    const std::vector<Cast>& casts() const { return casts_; }

    // Blanks the `;` at `at` in the rewritten text of its file from now on
    // (one left by a macro that expands to nothing, or doubled). False when
    // that was asked before.
    bool dropEmptyDeclaration(const TextPosition& at);

    // Makes `fix` from now on (see LineFixes.h). False when asked before.
    bool fixLine(const LineFix& fix);
    // The built-in functions whose calls on some line the fixes rename, once each.
    std::vector<std::string> integerMatrixCalls() const;

    // Keeps, of each declaration's registers, the one that applies to
    // `target` ("ps_5_0"), without its profile (StageRegisters.h).
    void compileFor(std::string target) { target_ = std::move(target); }

    // Leaves out the declarations and definitions of these functions.
    void dropFunctions(std::set<std::string> names) { droppedFunctions_ = std::move(names); }

    // Direct3D converts a structure to one of another type with the same
    // members (in type and order) where one is returned, assigned or passed.
    // Asks for such conversions on `line` of `file` from now on: of what
    // `return` gives, of what `=` assigns, or of the arguments of calls to
    // `function`. False when asked before, or when no two structures of the
    // program have the same members.
    enum class Conversion { Return, Assignment, Arguments };
    bool convertStructures(const std::string& file, int line, Conversion kind, const std::string& function = {});
    bool convertsStructures() const { return !conversions_.empty(); }

    // The structures and swizzles of the whole program, preprocessed.
    void learnProgram(const std::string& preprocessed);
    void learnProgram(const std::vector<rewriting::Token>& preprocessed);
    const ProgramShapes& shapes() const { return shapes_; }
    // The global arrays of samplers and their element counts.
    const std::map<std::string, uint32_t>& samplerArrays() const { return samplerArrays_; }
    // Leaves every array of samplers whole for glslang (the steps after
    // legalization take apart those read at constant indices).
    void keepSamplerArraysWhole() { samplerArrays_.clear(); }
    // The table of the names the whole program declares.
    const rewriting::NameTable& names() const { return programNames_; }
    // What the program's casts of vectors to arrays call; goes before the program.

    // Drops the entry point's prototypes, which glslang would take for the
    // entry point. Where its name is shared by functions of other
    // parameters, the declarations that can be the entry point keep the name
    // and the other functions (and every call) take `standIn`'s. Where the
    // program calls the entry point after a prototype of it, the prototype
    // and the calls take `calledStandIn`'s name instead, that of a function
    // that calls the entry point, defined after it. Returns an error when no
    // single one of them can be the entry point, else "".
    std::string chooseEntryOverload(
        const std::string& entry, const std::string& standIn, const std::string& calledStandIn);

    // The structured buffers the program's rewrites keep as words.
    const std::vector<PackedBuffer>& packedBuffers() const { return packedBuffers_; }

private:
    const SourceFacts& facts_;
    std::set<std::string> negating_;
    std::string target_;
    std::set<std::string> texture1D_;
    std::map<std::string, uint32_t> samplerArrays_; // name -> elements
    std::vector<Cast> casts_;
    std::vector<TextPosition> emptyDeclarations_;
    std::set<std::string> droppedFunctions_;
    std::vector<LineFix> lineFixes_;
    std::vector<PackedBuffer> packedBuffers_;
    ProgramShapes shapes_;
    ConstructFacts constructs_;
    rewriting::NameTable programNames_; // the names the whole program declares
    struct StructConversion {
        std::string file;
        int line = 0;
        Conversion kind = Conversion::Return;
        std::string function;
    };
    std::vector<StructConversion> conversions_;
    std::string entry_;        // the entry point; empty: not declared
    std::string entryStandIn_; // the name of its overloads; empty: none
    std::string entryCalled_;  // the name its prototypes and calls take; empty: none
    std::set<std::string> entryParameterTypes_;
};

} // namespace d3d11gl
