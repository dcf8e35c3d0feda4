// The "Default" program's description, on its own so that the build's
// shader compiler (src/shaderstore) compiles the same program without the
// rest of the playground.
#include "trelvin/app/TrelvinApplication.h"

#include "vandril/core/PathText.h"
#include "vandril/render/ResourceManager.h"

ShaderDesc TrelvinApplication::defaultShaderDesc(GraphicsApi api) {
    ShaderDesc desc;
    desc.stageFiles[0] = pathToWide(shaderApiPath("src/trelvin/shaders/Default.vs", api));
    desc.stageFiles[4] = pathToWide(shaderApiPath("src/trelvin/shaders/Default.ps", api));
    desc.name = HashedString("Default");
    return desc;
}
