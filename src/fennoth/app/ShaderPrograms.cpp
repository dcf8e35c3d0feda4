#include "fennoth/app/ShaderPrograms.h"

#include "fennoth/render/TextureProgramName.h"
#include "vandril/app/Application.h"
#include "vandril/core/PathText.h"
#include "vandril/render/RenderKernel.h"
#include "vandril/render/ResourceManager.h"

#include "embedded/fennothShaderFiles.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

const std::filesystem::path kTextureVertex = "src/fennoth/shaders/Texture.vs";
const std::filesystem::path kTexturePixel = "src/fennoth/shaders/Texture.ps";
const std::filesystem::path kBackgroundVertex = "src/fennoth/shaders/DocumentBackground.vs";
const std::filesystem::path kBackgroundPixel = "src/fennoth/shaders/DocumentBackground.ps";

ShaderDesc program(std::string_view name, const std::filesystem::path& vertex, const std::filesystem::path& pixel,
                   GraphicsApi api) {
    ShaderDesc desc;
    desc.name = HashedString(name);
    desc.stageFiles[size_t(ShaderStage::Vertex)] = pathToWide(shaderApiPath(vertex, api));
    desc.stageFiles[size_t(ShaderStage::Pixel)] = pathToWide(shaderApiPath(pixel, api));
    return desc;
}

} // namespace

std::vector<ShaderDesc> viewerShaderPrograms(GraphicsApi api) {
    // One format of each value kind stands for the kind in the program's name.
    struct Kind {
        pixtype::Format format;
        const char* define;
    };
    static constexpr std::array<Kind, 3> kKinds{{{pixtype::Format::R8_UNORM, "TEXTURE_FLOAT"},
                                                 {pixtype::Format::R8_UINT, "TEXTURE_UINT"},
                                                 {pixtype::Format::R8_SINT, "TEXTURE_INT"}}};
    std::vector<ShaderDesc> programs;
    for (uint8_t type = uint8_t(TextureType::Texture1D); type <= uint8_t(TextureType::Texture3D); ++type) {
        for (const Kind& kind : kKinds) {
            ShaderDesc desc =
                program(textureProgramName(TextureType(type), kind.format), kTextureVertex, kTexturePixel, api);
            auto& pixelDefines = desc.stageDefines[size_t(ShaderStage::Pixel)];
            pixelDefines.push_back({kind.define, ""});
            pixelDefines.push_back({std::string(textureDimensionDefine(TextureType(type))), ""});
            programs.push_back(std::move(desc));
        }
    }
    programs.push_back(program("DocumentBackground", kBackgroundVertex, kBackgroundPixel, api));
    ShaderDesc image = program("ImageBackground", kBackgroundVertex, kBackgroundPixel, api);
    // Program-wide, so that the vertex stage reads the surfaces' mips and the
    // pixel stage sees the same define.
    image.defines.push_back({"IMAGE_BACKGROUND", ""});
    programs.push_back(std::move(image));
    return programs;
}

void requestShaderPrograms(Application& application) {
    ResourceManager& resources = *application.resourceManager;
    resources.fileCache().addFiles(fennothShaderTextFiles);
    // The kernel, not the requested API, says which shading language the files are in.
    std::vector<ShaderDesc> programs = viewerShaderPrograms(application.renderKernel->graphicsApi());
    // Workers take the requests in order: what a plain picture (one 2D
    // texture of float values) draws with comes first, so that it shows
    // without waiting for the programs of the rarer kinds.
    std::stable_partition(programs.begin(), programs.end(), [](const ShaderDesc& desc) {
        const std::string_view name = desc.name.characters();
        return name == "DocumentBackground" || name == "ImageBackground" ||
               name == textureProgramName(TextureType::Texture2D, pixtype::Format::R8_UNORM);
    });
    for (ShaderDesc& desc : programs) {
        resources.getShader(std::move(desc), ResourceManager::kShareByName);
    }
}
