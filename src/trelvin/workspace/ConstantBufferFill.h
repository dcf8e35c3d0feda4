#pragma once
// Fills a mapped constant buffer of a scene object from its members' values,
// in the buffer's register layout, through the same packer the graphics back
// end uses for a shader's global constants.

#include "trelvin/workspace/SceneBindings.h"

#include <cstddef>
#include <span>

// Writes each member's value at the member's byte offset (its key's index)
// over its reflected size. Nothing is written past the end of `mapped`: a
// member that does not fit is cut at the end, one that starts past it is skipped.
void fillConstantBuffer(std::span<std::byte> mapped, std::span<const ConstantEntry> members);
