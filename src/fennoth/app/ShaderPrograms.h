#pragma once
// The viewer's shader programs: the twelve compiled-in stage files and the 23
// programs start-up requests into the shader cache, where each document
// renderer finds its programs by name.

#include "vandril/render/GraphicsApi.h"
#include "vandril/render/ShaderDesc.h"

#include <vector>

class Application;

// For each texture type 1 to 7 the kinds Float, UInt and Int
// ("Texture2D_Float" ...), then "DocumentBackground" and "ImageBackground";
// stage paths already in `api`'s shader folder.
std::vector<ShaderDesc> viewerShaderPrograms(GraphicsApi api);

// Adds the compiled-in stage files to the file cache and requests every
// program of viewerShaderPrograms, kept in the cache by name and loaded on
// task workers: the two backgrounds and "Texture2D_Float" first, then the
// rest in their order. Main thread.
void requestShaderPrograms(Application& application);
