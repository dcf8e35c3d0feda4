#pragma once
// The contract between the programs and a graphics back-end plug-in: the three
// C functions a plug-in exports, their signatures and their names. The plug-in
// includes this header so that its definitions must match what the program's
// loader calls.
//
// Ownership: the context and the kernel are allocated by the plug-in and
// destroyed by the caller through their virtual destructors; both, and every
// object made through the kernel, are released before the plug-in is unloaded.

#include "vandril/render/SamplerHashSelector.h"

#include <cstdint>
#include <type_traits>

class GraphicsContext;
class RenderKernel;
class TaskManager;
struct GraphicsContextDesc;

// Makes a context for desc's window; desc is read during the call only. The
// result reports a failed device through GraphicsContext::isValid.
using CreateGraphicsContextFunction = GraphicsContext* (*)(const GraphicsContextDesc* desc);
// Makes a render kernel on a context this plug-in created.
using CreateRenderKernelFunction = RenderKernel* (*)(GraphicsContext* context, TaskManager* taskManager);
// The sampler-hash selector has the type SelectSamplerHashFunction.

// The exported names of one plug-in, as dlsym looks them up.
struct GraphicsPluginExportNames {
    const char* createGraphicsContext;
    const char* createRenderKernel;
    const char* selectSamplerHash;
};

inline constexpr GraphicsPluginExportNames kZarnExportNames{
    "zarnCreateGraphicsContext", "zarnCreateRenderKernel", "zarnSelectSamplerHash"};
inline constexpr GraphicsPluginExportNames kOpenGlExportNames{
    "glCreateGraphicsContext", "glCreateRenderKernel", "glSelectSamplerHash"};

// The Direct3D 11 plug-in's exports (C linkage, default visibility). The
// program never calls these names directly: it looks them up in the loaded
// module.
extern "C" {
[[gnu::visibility("default")]] GraphicsContext* zarnCreateGraphicsContext(const GraphicsContextDesc* desc);
[[gnu::visibility("default")]] RenderKernel* zarnCreateRenderKernel(GraphicsContext* context,
                                                                    TaskManager* taskManager);
// Returns samplerNameHash unchanged: the back end binds samplers by their own
// names. Reads neither pointer.
[[gnu::visibility("default")]] const uint64_t* zarnSelectSamplerHash(const uint64_t* samplerNameHash,
                                                                     const uint64_t* textureNameHash);
}

static_assert(std::is_same_v<decltype(&zarnCreateGraphicsContext), CreateGraphicsContextFunction>);
static_assert(std::is_same_v<decltype(&zarnCreateRenderKernel), CreateRenderKernelFunction>);
static_assert(std::is_same_v<decltype(&zarnSelectSamplerHash), SelectSamplerHashFunction>);
