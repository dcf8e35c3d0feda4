#pragma once
// Names of the viewer's texture display programs: one program per GPU texture
// type and value kind, requested by name at start-up and found by the same
// name by each document renderer.

#include "vandril/render/GpuEnums.h"

#include "pixtype/FormatInfo.h"

#include <string>
#include <string_view>

// "Texture{dimension}_{kind}": dimension "1D", "1DArray", "2D", "2DArray",
// "Cube", "CubeArray", "3D" (empty for any other type); kind "Float" for
// floating-point and normalized formats, "Int" or "UInt" for signed or
// unsigned integer formats, empty for every other format (scaled, undefined),
// for which no program exists.
std::string textureProgramName(TextureType type, pixtype::Format format);

// The pixel stage's define for the type: "TEXTURE_1D" ... "TEXTURE_3D", and
// "TEXTURE_UNKNOWN" for any other value.
std::string_view textureDimensionDefine(TextureType type);
