// The library's entry and its three exports. Loading the library builds the
// plug-in's logger (its own engine copy's "console" logger), unloading drops it.

#include "zarn/GraphicsContextZARN.h"
#include "zarn/RenderKernelZARN.h"

#include "vandril/core/Logger.h"
#include "vandril/render/GraphicsPluginExports.h"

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

// Always returns the context; a failed one reports itself through isValid.
GraphicsContext* zarnCreateGraphicsContext(const GraphicsContextDesc* desc) {
    return new GraphicsContextZARN(desc->taskManager, *desc, desc->adapters);
}

// A kernel on a context this library made; null, with an error, for any other.
RenderKernel* zarnCreateRenderKernel(GraphicsContext* context, TaskManager* taskManager) {
    auto* zarnContext = dynamic_cast<GraphicsContextZARN*>(context);
    if (zarnContext == nullptr) {
        consoleLogger->error("ZARN: the render kernel needs a graphics context of this plug-in");
        return nullptr;
    }
    return new RenderKernelZARN(zarnContext, taskManager);
}

// On Direct3D 11 samplers are shader objects bound under their own names, so
// the sampler's hash identifies the binding. Neither pointer is read.
const uint64_t* zarnSelectSamplerHash(const uint64_t* samplerNameHash, const uint64_t* textureNameHash) {
    return selectSamplerNameHash(samplerNameHash, textureNameHash);
}
