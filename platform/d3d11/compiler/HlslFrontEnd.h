#pragma once
// Compiles one HLSL stage with shaderc (glslang) into SPIR-V for OpenGL and
// turns glslang's diagnostics into "file(line,column): error: text" lines.

#include "platform/d3d11/internal/CompileProtocol.h"

namespace d3d11gl {

// The whole compilation of one request: front end, source scan, GLSL back end.
CompileResponse compileHlsl(const CompileRequest& request);

// Rewrites glslang's "name:line: error: text" lines; lines in another form
// are kept unless they are glslang's summary lines.
std::string rewriteDiagnostics(const std::string& text, const std::string& shownName);

} // namespace d3d11gl
