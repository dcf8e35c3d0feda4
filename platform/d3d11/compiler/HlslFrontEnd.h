#pragma once
// Compiles one HLSL stage with glslang into SPIR-V, legalizes it with
// SPIRV-Tools and hands it to the GLSL back end. glslang is initialised once
// and kept for the helper process's life, so its built-in symbol tables are
// built by the first compile only.
//
// The stage is preprocessed once, with its included files and the request's
// macros; glslang's `#line` markers keep the user's files and lines. The
// declaration scan, the table of names and every rewrite (SourceRewrite.h)
// read that program, and glslang parses it as rewritten. A repair that
// glslang's log asks for at a file and line is made on the program's lines
// that hold it (ProgramLines.h); messages name the user's files, lines and
// columns and what the program wrote (StandInNames.h).

#include "platform/d3d11/internal/CompileProtocol.h"

#include <functional>
#include <optional>

namespace d3d11gl {

// How a request whose includes are the caller's asks for a file: the
// helper's main loop sends the request and waits for the answer; nothing
// when the caller could not be asked.
using CallerIncludes = std::function<std::optional<IncludeReply>(const IncludeRequest&)>;
CallerIncludes& callerIncludes();

// The whole compilation of one request: front end, source scan, GLSL back end.
CompileResponse compileHlsl(const CompileRequest& request);

} // namespace d3d11gl
