#pragma once

// TEST FIXTURE: the body of the recording plug-in, shared by its variants,
// which differ only in their exports (RecordingPluginExports.cpp).

#include "vandril/render/GraphicsApi.h"

class GraphicsContext;
struct GraphicsContextDesc;
class RenderKernel;

// The context export: null when $RECORDING_PLUGIN_MODE is "null-context".
GraphicsContext* recordingPluginContext(const GraphicsContextDesc* desc);

// The kernel export, for `api`: null when $RECORDING_PLUGIN_MODE is "null-kernel".
RenderKernel* recordingPluginKernel(GraphicsContext* context, GraphicsApi api);
