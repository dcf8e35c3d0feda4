// TEST FIXTURE: the exports of one variant of the recording plug-in
// (RecordingPlugin.cpp). PLUGIN_API names the kernel's GraphicsApi value and
// PLUGIN_PREFIX the exports' prefix; OMIT_CONTEXT_EXPORT, OMIT_KERNEL_EXPORT
// and OMIT_SELECTOR_EXPORT leave one export out.

#include "RecordingPlugin.h"

#include "vandril/render/GraphicsPluginExports.h"

#ifndef PLUGIN_API
#error "PLUGIN_API names the kernel's GraphicsApi value"
#endif

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#define PLUGIN_NAME2(prefix, name) prefix##name
#define PLUGIN_NAME(prefix, name) PLUGIN_NAME2(prefix, name)

#ifndef OMIT_CONTEXT_EXPORT
PLUGIN_EXPORT GraphicsContext* PLUGIN_NAME(PLUGIN_PREFIX, CreateGraphicsContext)(const GraphicsContextDesc* desc) {
    return recordingPluginContext(desc);
}
#endif

#ifndef OMIT_KERNEL_EXPORT
PLUGIN_EXPORT RenderKernel* PLUGIN_NAME(PLUGIN_PREFIX, CreateRenderKernel)(GraphicsContext* context,
                                                                           TaskManager*) {
    return recordingPluginKernel(context, GraphicsApi(PLUGIN_API));
}
#endif

#ifndef OMIT_SELECTOR_EXPORT
PLUGIN_EXPORT const uint64_t* PLUGIN_NAME(PLUGIN_PREFIX, SelectSamplerHash)(const uint64_t* samplerNameHash,
                                                                            const uint64_t* textureNameHash) {
    return selectSamplerNameHash(samplerNameHash, textureNameHash);
}
#endif
