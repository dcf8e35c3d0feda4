#pragma once
// Which of a sampler's and its texture's name hashes identifies a sampler
// binding in the loaded graphics back end. The plug-in loader points
// selectSamplerHash at the plug-in's export; until then it holds
// selectSamplerNameHash, the Direct3D 11 rule. Material::setSampler calls it.

#include <cstdint>

// Returns one of its two arguments.
using SelectSamplerHashFunction = const uint64_t* (*)(const uint64_t* samplerNameHash,
                                                      const uint64_t* textureNameHash);

// Back ends that bind samplers by their own name: the sampler's hash.
const uint64_t* selectSamplerNameHash(const uint64_t* samplerNameHash, const uint64_t* textureNameHash);

// Program-wide; written by the plug-in loader on the main thread.
extern SelectSamplerHashFunction selectSamplerHash;
