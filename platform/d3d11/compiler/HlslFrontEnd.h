#pragma once
// Compiles one HLSL stage with glslang into SPIR-V, legalizes it with
// SPIRV-Tools and hands it to the GLSL back end. glslang is initialised once
// and kept for the helper process's life, so its built-in symbol tables are
// built by the first compile only.

#include "platform/d3d11/internal/CompileProtocol.h"

namespace d3d11gl {

// The whole compilation of one request: front end, source scan, GLSL back end.
CompileResponse compileHlsl(const CompileRequest& request);

} // namespace d3d11gl
