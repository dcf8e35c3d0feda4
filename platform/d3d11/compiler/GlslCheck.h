#pragma once
// Compiles generated GLSL with the OpenGL driver the program will draw with,
// so that code the driver rejects fails at compile time, with the driver's
// message, rather than at the first draw.

#include "platform/d3d11/internal/ShaderCode.h"

#include <optional>
#include <string>

namespace d3d11gl {

// The driver's complaints about `glsl`, one line for each of its error lines
// (its warnings left out), or nothing when it compiles. A pixel stage that
// compiles is also drawn once (no fragment shaded), so that the driver builds
// its machine code here: a driver that crashes doing so ends this process, and
// the compile fails, rather than the program at its first draw.
// Without an OpenGL 4.5 context (no EGL surfaceless display) nothing is
// checked and nothing is returned: the draw-time compile still reports.
// Makes its context current on the first call; one thread only.
std::optional<std::string> glslRejection(const std::string& glsl, Stage stage);

// How many samplers (texture units) the driver lets one stage of `stage`'s
// kind read; OpenGL 4.5's least, 16, without a context.
uint32_t samplerLimit(Stage stage);

// Starts making the context on a thread of its own, so that the first check
// finds it (nearly) ready. Call once, before the first glslRejection, from
// the thread that checks.
void startGlslCheckContext();

} // namespace d3d11gl
