#pragma once
// Turns glslang's info log and SPIRV-Tools' messages into Direct3D-style
// diagnostic lines, "file(line,column): severity: text", one per line.

#include <string>

namespace d3d11gl {

// Rewrites glslang's "ERROR: name:line: text" and "WARNING: name:line: text"
// lines. glslang reports a parse error's column on a separate line
// ("name(line): error at column N, HLSL parsing failed."); that column is
// given to the error lines of the same file and line, and the line itself is
// dropped, as are glslang's summary lines. Lines without a location (the
// linker's) get (1,1); `unnamed` in a file position becomes `shownName`.
std::string rewriteDiagnostics(const std::string& infoLog, const std::string& shownName, const std::string& unnamed);

// One error line for a failure that has no source location (an internal
// error of the SPIR-V tools, a GLSL the driver rejects): the first line of
// `text` only, so a dump that follows it does not become further messages.
std::string locationlessError(const std::string& shownName, const std::string& text);

} // namespace d3d11gl
