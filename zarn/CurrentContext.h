#pragma once
// The plug-in's process-wide pointer to the live graphics context. Every
// buffer, texture, sampler, state object, render target and shader of the
// plug-in takes the Direct3D 11 device and immediate context from it, not from
// the kernel that made it. Set by the context's constructor, cleared by its
// destructor only while it still points at that context; main thread only.

class GraphicsContextZARN;

extern GraphicsContextZARN* currentGraphicsContext;
