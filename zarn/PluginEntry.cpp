// The library's entry and its three exports. Loading the library builds the
// plug-in's logger (its own engine copy's "console" logger), unloading drops it.

#include "zarn/CurrentContext.h"

#include "vandril/core/Logger.h"
#include "vandril/render/SamplerHashSelector.h"

#include <cstdint>

class GraphicsContext;
class RenderKernel;
class TaskManager;

namespace {

// Runs when the library is loaded, before dlopen returns.
__attribute__((constructor)) void attachProcess() {
    consoleLogger = makeConsoleLogger();
}

// Runs when the library is unloaded; every object made through it is gone by then.
__attribute__((destructor)) void detachProcess() {
    consoleLogger.reset();
}

} // namespace

extern "C" {

// Filled with the kernel.
__attribute__((visibility("default"))) RenderKernel* zarnCreateRenderKernel(GraphicsContext*, TaskManager*) {
    return nullptr;
}

// On Direct3D 11 samplers are shader objects bound under their own names, so
// the sampler's hash identifies the binding. Neither pointer is read.
__attribute__((visibility("default"))) const uint64_t* zarnSelectSamplerHash(const uint64_t* samplerNameHash,
                                                                             const uint64_t* textureNameHash) {
    return selectSamplerNameHash(samplerNameHash, textureNameHash);
}

} // extern "C"
