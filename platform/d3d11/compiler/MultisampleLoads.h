#pragma once
// GLSL has no texelFetchOffset on multisample samplers, to which glslang 12
// translates `Load(location, sample, offset)` of a Texture2DMS; the driver
// then refuses the GLSL. The offset of a Load is added to the location
// (Direct3D applies no wrapping to it), so the rewrite adds it there and
// drops the argument. Internal to the compiler helper.

#include "platform/d3d11/compiler/SourceScanner.h"

#include <string>
#include <vector>

namespace d3d11gl {

namespace rewriting {
struct FileContext;
struct Edit;
}
// Edits that write each `t.Load(c, s, o)` on a Texture2DMS (or
// Texture2DMSArray, whose layer the offset leaves alone) as
// `t.Load((c) + (o), s)`; the table of names tells each texture's type where
// it stands, the declaration scan those it does not know. Lines stay.
std::vector<rewriting::Edit> multisampleLoadOffsetEdits(const rewriting::FileContext& file);

} // namespace d3d11gl
