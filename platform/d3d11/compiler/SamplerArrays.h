#pragma once
// GLSL has no arrays of separate samplers: `SamplerState s[2]` is declared
// as samplers s_element0 and s_element1, and s[1] reads s_element1. An
// index that is no literal stays, and the compile says so. Internal to the
// compiler helper.
#include "platform/d3d11/compiler/RewriteStep.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace d3d11gl::rewriting {

// `arrays` holds the element count of each global array of samplers; a
// name the table of names knows as another variable there (a local of the
// same name) is left alone.
std::vector<Edit> samplerArrayEdits(const FileContext& file, const std::map<std::string, uint32_t>& arrays);

} // namespace d3d11gl::rewriting
