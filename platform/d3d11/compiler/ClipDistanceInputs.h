#pragma once
// Clip and cull distances are laid out as Direct3D lays them: the components
// each SV_ClipDistance<n> (SV_CullDistance<n>) declares, in the order of the
// indices, one after the other, at most 8 of both kinds together. glslang 12
// would start a semantic whose components do not fit in the rest of a vector
// of four at the next one, and so runs past OpenGL's 8 where Direct3D
// packs them (`float2 : SV_ClipDistance0`, `float3 : SV_ClipDistance1` and
// three cull distances); it would also give each stage's distances one
// variable whose reflection names the last semantic only (and a hull
// stage's none at all: "not currently implemented for this stage"). So no
// stage shows glslang a distance: every semantic of one in the program of
// any stage takes a semantic of its own
// (distanceInputSemantic, distanceSemanticEdits), and the GLSL back end
// writes those outputs into gl_ClipDistance and gl_CullDistance (a
// geometry stage at each vertex it emits) and reads those inputs from them,
// at the places of that layout, and reflects each as the system value it
// was. A hull stage reads its input patch's distances from gl_in[] and hands
// its control points' on as ordinary outputs, which the domain stage reads.
//
// A geometry stage's inputs of SV_ClipDistance or SV_CullDistance. glslang 12
// dies (a null dereference) while it turns such an input into SPIR-V's
// clip-distance array, so the stage never shows it one: before the parse,
// each such input takes a semantic of its own (distanceInputSemantic), on a
// parameter directly, or on a copy of the input structure that the entry
// point takes in place of the original and copies, member by member, into
// an array of the original type under the parameter's own name (so the
// body, which may hand the elements on to a stream of the original type,
// reads what it did). The GLSL back end reads those inputs from
// gl_in[].gl_ClipDistance and gl_CullDistance, which the previous stage's
// distances reach. What cannot be respelt so is refused with a message.
// glslang 12 writes no distances from a domain stage either; there every
// distance semantic is respelt alike, and the back end copies those outputs
// into gl_ClipDistance and gl_CullDistance.
// Internal to the compiler helper.

#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/RewriteTokens.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace d3d11gl {

// The semantics the distances take: the prefix, then the index of the
// original semantic ("SV_ClipDistance1" -> "D3D11GL_CLIPDISTANCE1").
inline constexpr const char* clipDistanceInputSemantic = "D3D11GL_CLIPDISTANCE";
inline constexpr const char* cullDistanceInputSemantic = "D3D11GL_CULLDISTANCE";

// What the respelling does to each function of a program that takes a
// stream (a geometry stage) and an input of distances, learnt from the whole
// program (its preprocessed tokens, so that semantics and types behind macros count).
struct GeometryDistanceInputs {
    struct Entry {
        std::vector<std::string> parameters; // each parameter respelt; empty where it stays
        std::string definitions;             // the copies of structures, on one line
        std::string copies;                  // what the body begins with, on one line
    };
    std::map<std::string, Entry> entries;
};

// The functions are those the table of names `names` of the same tokens finds.
GeometryDistanceInputs learnGeometryDistanceInputs(
    const std::vector<rewriting::Token>& preprocessed, const rewriting::NameTable& names);
GeometryDistanceInputs learnGeometryDistanceInputs(const std::vector<rewriting::Token>& preprocessed);

// The functions of the program (preprocessed) that are domain stages: those
// with a [domain(...)] attribute and no [patchconstantfunc(...)].
std::set<std::string> domainStages(
    const std::vector<rewriting::Token>& preprocessed, const rewriting::NameTable& names);

// Edits to `text`, lexed as `t` with the table of names `names`, that
// respell the inputs of clip and cull distances of the geometry stage
// `entry` as above, where its definition is in `text`; every line stays
// where it was.
std::vector<rewriting::Edit> geometryDistanceInputEdits(const std::string& text,
    const std::vector<rewriting::Token>& t, const rewriting::NameTable& names, const GeometryDistanceInputs& inputs,
    const std::string& entry);

// Edits to the program (of a domain stage) of `tokens` that respell every
// semantic of a clip or cull distance as distanceInputSemantic gives it:
// glslang 12 writes no distances from a domain stage ("not currently
// implemented for this stage"), so its outputs of distances are ordinary
// outputs that the GLSL back end copies into gl_ClipDistance and
// gl_CullDistance. Lines stay.
std::vector<rewriting::Edit> domainDistanceEdits(const rewriting::Tokens& tokens);

// `kept` (a geometry stage's input edits) and edits to the program of
// `tokens` that respell every other semantic of a clip or cull distance as
// distanceInputSemantic gives it, for any stage (see above); a semantic inside an edit of `kept` stays to it. Lines
// stay.
std::vector<rewriting::Edit> distanceSemanticEdits(const rewriting::Tokens& tokens, std::vector<rewriting::Edit> kept);

// The message that refuses `entry` of a geometry stage in `preprocessed`
// (the whole program) because one of its inputs carries a clip or cull
// distance in a way the respelling does not take (a member of a member
// structure, a declaration of several members, an input that is no array);
// empty when there is none.
std::string geometryClipDistanceInputRefusal(const std::string& preprocessed, const std::string& entry);
// The same from the front end's tokens of the preprocessed program.
std::string geometryClipDistanceInputRefusal(const std::vector<rewriting::Token>& t, const std::string& entry);
std::string geometryClipDistanceInputRefusal(
    const std::vector<rewriting::Token>& t, const rewriting::NameTable& names, const std::string& entry);

// The semantic an input of a clip or cull distance takes ("SV_ClipDistance",
// "sv_culldistance3"); empty for any other semantic.
std::string distanceInputSemantic(const std::string& semantic);

} // namespace d3d11gl
