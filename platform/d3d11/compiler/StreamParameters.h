#pragma once
// A geometry stage's entry point may take several stream parameters and
// append to only some: Direct3D's compiler takes the output primitive from
// the streams used, and checks only those. glslang 12 takes it from every
// stream parameter and refuses two of different primitives. The stream
// parameters of the entry point that its body never names are blanked: a
// stage that names none emits nothing, as one without a stream parameter.
// Internal to the compiler helper.
#include "platform/d3d11/compiler/RewriteStep.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace d3d11gl {
struct Declarator;
}

namespace d3d11gl::rewriting {

std::vector<Edit> unusedStreamEdits(const FileContext& file, const std::string& entry);

// Direct3D takes an object of one element that holds a stream (an array of
// one, a structure of one member, nested) as the stream it holds; structures
// from shader model 5. The stream inside an entry point's parameter `type`
// (`elements` the size of its array, 0 for none): the steps down to it
// ("[0]", ".member") and the stream's type as written.
struct WrappedStream {
    std::vector<std::string> steps;
    std::string streamType; // "TriangleStream < V >"
    bool throughStructure = false;
};
std::optional<WrappedStream> streamInside(const std::string& type, long elements,
    const std::map<std::string, std::vector<Declarator>>& structures, const std::vector<Token>& tokens);
// Such a parameter of the entry point becomes the stream, and each use of its
// whole path (`vout[0].s.so`) the parameter's name. A path used in part
// (`vout[0].s` passed on), or a structure below shader model 5, is refused
// by wrappedStreamRefused: the token to name and the message (empty when
// nothing is refused).
std::vector<Edit> wrappedStreamEdits(const FileContext& file, const std::string& entry);
std::pair<size_t, std::string> wrappedStreamRefused(
    const std::vector<Token>& tokens, const FunctionSpan& entry, bool shaderModel5);

// A geometry stage (shader model 5) may read a patch, `InputPatch<T, N>
// vin`, drawn from a list of patches of N control points. glslang takes
// only an input primitive: where one groups N vertices in the same order
// (1, 2, 3, 4 or 6: point, line, triangle, lineadj, triangleadj), the
// parameter becomes that primitive's array, `triangle T vin[3]`; for any
// other N, which OpenGL cannot draw, a single point stands in and the body
// reads a local array of N (the runtime refuses to draw such a stage).
std::vector<Edit> patchInputEdits(const FileContext& file, const std::string& entry);
// The control points of the entry point's InputPatch input, 0 without one.
long geometryPatchInput(const std::vector<Token>& tokens, const NameTable& names, const std::string& entry);

} // namespace d3d11gl::rewriting
