#pragma once
// Writes one colour into every texel of one surface of a CPU texture: how a
// composed texture's surfaces are cleared. The colour is converted once for
// the format with a rule fixed per format (UNORM channels truncate: 0.5 in an
// 8-bit channel stores 127), then that texel is stored over the surface.

#include "hostimg/SurfaceView.h"
#include "pixtype/FormatInfo.h"

#include <array>

// Fills surface (layer, face, mip) of `surface`, every depth slice of it, with
// `rgba` (red, green, blue, alpha). `format` must be the texture's format; it
// is not checked. Formats without a fill rule (0, depth and stencil,
// compressed, values above 196) and spans without bytes are left untouched.
// Must not run while anyone reads the surface.
void fillSurface(pixtype::Format format, const hostimg::SurfaceSpan& surface,
                 const std::array<double, 4>& rgba);
