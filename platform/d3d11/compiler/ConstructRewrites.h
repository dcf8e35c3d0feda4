#pragma once
// Rewrites of constructs that Direct3D's compiler takes and glslang 12
// refuses, each a step of its own (one file each) of the step table
// (SourceRewrite.cpp) over the program, before the other source rewrites. Every line stays where it
// was, so that messages still point at the user's lines:
// - the multisample accessor `t.sample[s][p]` becomes `t.Load(p, s)`;
// - `GatherCmpRed` (and `…Green`, `…Blue`, `…Alpha`) becomes `GatherCmp`;
// - `uniform` on a parameter of a function other than the entry point is
//   dropped: it says nothing there;
// - `const` on the result type of a function is dropped;
// - a floating-point literal as a case label becomes the integer it is
//   converted to (CaseLabels.cpp);
// - a vector constructed from a named array of as many scalars
//   takes the array's elements one by one (ArrayConstructors.cpp);
// - the divisor of a % of floats, and a float converted to uint by a cast
//   or a constructor, are kept from glslang's folding;
// - a variable declared by a `for` statement and used after the loop is
//   declared before it;
// - a global whose initializer calls a function is preceded by an empty
//   function, so that glslang does not take the call for one made by the
//   function defined last;
// - a hull stage's patch-constant function that writes its results
//   through `out` parameters returns them instead;
// - the clip and cull distances of every stage but the hull stage take
//   semantics of their own, a geometry stage's inputs through copies of
//   their structures (see ClipDistanceInputs.h).
// Internal to the compiler helper.

#include "platform/d3d11/compiler/ClipDistanceInputs.h"
#include "platform/d3d11/compiler/RewriteTokens.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace d3d11gl {

// What the steps need to know of the whole program (preprocessed).
struct ConstructFacts {
    std::set<std::string> patchConstantFunctions; // named by [patchconstantfunc("...")]
    GeometryDistanceInputs distanceInputs;       // of each geometry stage
    std::set<std::string> domainStages;           // functions with [domain(...)] that are no hull stage
};

ConstructFacts learnConstructFacts(const std::string& preprocessed);
ConstructFacts learnConstructFacts(const std::vector<rewriting::Token>& preprocessed);
// The functions are those the table of names `names` of the same tokens finds.
ConstructFacts learnConstructFacts(const std::vector<rewriting::Token>& preprocessed, const rewriting::NameTable& names);

namespace rewriting {
struct FileContext;
class NameTable;
}
// The steps, each as the edits it gives to the text of the tokens given.
// These two ask the table of names where the top level is.
std::vector<rewriting::Edit> uniformParameterEdits(const rewriting::FileContext& file, const std::string& entry);
std::vector<rewriting::Edit> constResultTypeEdits(const rewriting::FileContext& file);
std::vector<rewriting::Edit> multisampleAccessEdits(const std::string& text, const rewriting::Tokens& tokens);
std::vector<rewriting::Edit> comparisonGatherEdits(const rewriting::Tokens& tokens);
// A floating-point literal as a case label (`case 2.1f:`) is converted as
// Direct3D's compiler converts it to the integer selector, toward zero
// (`case 2:`); glslang 12 reads the label's bits as an integer's.
std::vector<rewriting::Edit> floatCaseLabelEdits(const std::vector<rewriting::Token>& t);
// An array size that is a constant expression of literals of which one is
// floating-point or boolean (`float b[4.1];`, `float d[true];`,
// `float e[2 * 1.5];`) is converted as Direct3D's compiler converts it, to
// the integer toward zero (`b[4]`, `d[1]`, `e[3]`); glslang 12 takes integer
// sizes only. Integer operations keep their integer results (`7 / 2 * 2.0`
// is 6). A size that is no such expression, or whose value is not 1 to
// 2^32, is left to glslang. Only the sizes of a declared name (the table of
// names `names` of the tokens `t` says which tokens declare) are converted.
std::vector<rewriting::Edit> constantArraySizeEdits(
    const std::vector<rewriting::Token>& t, const rewriting::NameTable& names);
// A vector constructed from an array of as many scalars, named
// (`uint4(arr)` of `uint arr[4]`), or from a structure of scalars and
// vectors of as many components (`float4(s)`), takes its elements (its
// members) in order, as Direct3D flattens them; glslang 12 refuses an array
// or a structure as a constructor's argument. The table of names gives the
// variable's type.
std::vector<rewriting::Edit> arrayConstructorEdits(const rewriting::FileContext& file);
// The callers of global initializers ask `names` for the static globals'
// initializers.
std::vector<rewriting::Edit> globalInitializerCallerEdits(
    const std::vector<rewriting::Token>& t, const rewriting::NameTable& names);
std::vector<rewriting::Edit> patchConstantEdits(const std::string& text, const std::vector<rewriting::Token>& t,
    const std::set<std::string>& functions, const rewriting::NameTable& names);
// The loop variables ask `names` where the block around the loop ends, the
// remainders which operands are floats.
std::vector<rewriting::Edit> loopVariableEdits(
    const std::string& text, const std::vector<rewriting::Token>& t, const rewriting::NameTable& names);
std::vector<rewriting::Edit> floatRemainderEdits(
    const std::vector<rewriting::Token>& t, const rewriting::NameTable& names);
// A static of value 1 that glslang cannot fold, which the preamble declares;
// floatRemainderEdits multiplies divisors by it.
inline constexpr const char* unfoldedOne = "d3d11gl_one";
// The front end's function of the low and high words of a double, whose
// body the compiled tree's pass makes the unpacking of it (IntegerMatrixCheck.h).
inline constexpr const char* doubleWordsFunction = "d3d11gl_doubleWords";
// How the names of the functions globalInitializerCallerEdits adds begin.
inline constexpr std::string_view globalInitializerCallerPrefix = "d3d11gl_initializes_";

// glslang 12 gives a comparison gather without an offset its reference
// again as a level-of-detail bias (of an extension for gathers with a bias),
// which validation refuses outside implicit-level instructions and which
// Direct3D's gather has not. Each such bias is dropped from the SPIR-V, and
// the extension with it when nothing else uses it.
void dropBiasOfComparisonGathers(std::vector<uint32_t>& spirv);
// A gather of four constant offsets (Gather…(s, uv, o1, o2, o3, o4)), which
// Mesa 22.3's llvmpipe answers with zeros, made four gathers of one offset
// each, of which component k takes the k-th.
void gathersOfFourOffsetsApart(std::vector<uint32_t>& spirv);

namespace rewriting {

// `replacement` with as many line breaks appended as [begin, end) of `text`
// holds beyond those it holds itself, so that later lines stay where they were.
std::string keepingLines(const std::string& text, size_t begin, size_t end, std::string replacement);

} // namespace rewriting

} // namespace d3d11gl
