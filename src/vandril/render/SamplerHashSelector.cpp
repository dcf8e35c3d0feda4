#include "vandril/render/SamplerHashSelector.h"

const uint64_t* selectSamplerNameHash(const uint64_t* samplerNameHash, const uint64_t*) {
    return samplerNameHash;
}

SelectSamplerHashFunction selectSamplerHash = selectSamplerNameHash;
