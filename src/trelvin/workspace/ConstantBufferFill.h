#pragma once
// Fills a mapped constant buffer of a scene object from its members' values.
// The one place where the playground writes user constant buffers, so the
// layout conversion lives behind this call.

#include "trelvin/workspace/SceneBindings.h"

#include <cstddef>
#include <span>

// Writes each member's value at the member's byte offset (its key's index).
// Nothing is written past the end of `mapped`: a member that does not fit is
// cut at the end, one that starts past it is skipped.
void fillConstantBuffer(std::span<std::byte> mapped, std::span<const ConstantEntry> members);
