#include "trelvin/templates/StageTemplates.h"

#include "vandril/app/Application.h"
#include "vandril/core/FileCache.h"
#include "vandril/core/Logger.h"
#include "vandril/core/PathFormat.h"
#include "vandril/render/ResourceManager.h"

#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t kStageCount = 5;

struct Language {
    GraphicsApi api;
    // Lower-case name in the failure message.
    const char* name;
    std::array<std::string_view, kStageCount> templates;
    std::array<std::string_view, kStageCount> suffixes;
};

constexpr Language kHlsl{GraphicsApi::Direct3D11,
                         "hlsl",
                         {"template.vertex.hlsl", "template.hull.hlsl", "template.domain.hlsl",
                          "template.geometry.hlsl", "template.pixel.hlsl"},
                         {".vertex.hlsl", ".hull.hlsl", ".domain.hlsl", ".geometry.hlsl", ".pixel.hlsl"}};
constexpr Language kGlsl{GraphicsApi::OpenGL,
                         "glsl",
                         {"template.vertex.glsl", "template.tesscontrol.glsl", "template.tesseval.glsl",
                          "template.geometry.glsl", "template.fragment.glsl"},
                         {".vertex.glsl", ".tesscontrol.glsl", ".tesseval.glsl", ".geometry.glsl",
                          ".fragment.glsl"}};

// The error the last failed file call left in errno (the standard streams
// open and write through the C library, which sets it); an I/O error when
// none was recorded.
std::error_code systemError() {
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

std::vector<uint8_t> readTemplate(const fs::path& path) {
    Application* app = Application::instance();
    if (!app->resourceManager) {
        return {};
    }
    try {
        FileCache::Result result = app->resourceManager->fileCache().getFile(path, false);
        return result.error == FileCache::Error::Ok ? std::move(result.data) : std::vector<uint8_t>{};
    } catch (const fs::filesystem_error&) {
        return {};
    }
}

// Creates the file only when nothing is there (even a file made after the
// caller's check) and writes the bytes; on a failed write the file is removed.
// The system's error of the failed step; none on success.
std::error_code writeNewFile(const fs::path& target, const std::vector<uint8_t>& bytes) {
    errno = 0;
    std::ofstream out(target, std::ios::binary | std::ios::out | std::ios::noreplace);
    if (!out) {
        return systemError();
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        const std::error_code error = systemError();
        std::error_code ignored;
        fs::remove(target, ignored);
        return error;
    }
    return {};
}

std::array<fs::path, kStageCount> generateStageFiles(const Language& language, const fs::path& folder,
                                                     std::string_view name, int32_t stageMask,
                                                     std::array<std::string, kStageCount>* reasons) {
    static const fs::path templateFolder = "src/trelvin/shaders/";
    std::array<fs::path, kStageCount> written{};
    for (size_t stage = 0; stage < kStageCount; ++stage) {
        if ((uint32_t(stageMask) & stageBit(stage)) == 0) {
            continue;
        }
        const fs::path templatePath =
            shaderApiPath(templateFolder / fs::path(language.templates[stage]), language.api);
        const std::vector<uint8_t> bytes = readTemplate(templatePath);
        fs::path target = folder / fs::path(std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size()));
        target += fs::path(language.suffixes[stage]);
        std::error_code error;
        if (fs::exists(target, error) || error) {
            // A name the system refuses (too long, a folder that is a file)
            // fails here already.
            if (error && reasons != nullptr) {
                (*reasons)[stage] = error.message();
            }
            continue;
        }
        if (const std::error_code failed = writeNewFile(target, bytes)) {
            consoleLogger->error(
                "Could not generate {} shader template '{}'. Failed to create or open file for write. Error: {}",
                language.name, target, failed.message());
            if (reasons != nullptr) {
                (*reasons)[stage] = failed.message();
            }
            continue;
        }
        written[stage] = std::move(target);
    }
    return written;
}

} // namespace

std::string stageFileFailure(const std::string& writeReason, const std::error_code& lookError) {
    if (!writeReason.empty()) {
        return writeReason;
    }
    if (lookError) {
        return lookError.message();
    }
    return "something that is not a file has its name";
}

uint8_t stageBit(uint64_t index) {
    return index < kStageCount ? uint8_t(1u << index) : uint8_t(1);
}

std::array<fs::path, 5> generateHlslStageFiles(const fs::path& folder, std::string_view name, int32_t stageMask,
                                               std::array<std::string, 5>* reasons) {
    return generateStageFiles(kHlsl, folder, name, stageMask, reasons);
}

std::array<fs::path, 5> generateGlslStageFiles(const fs::path& folder, std::string_view name, int32_t stageMask,
                                               std::array<std::string, 5>* reasons) {
    return generateStageFiles(kGlsl, folder, name, stageMask, reasons);
}

std::string_view stageFileSuffix(uint64_t index, GraphicsApi api) {
    if (index >= kStageCount) {
        return {};
    }
    switch (api) {
    case GraphicsApi::Direct3D11:
        return kHlsl.suffixes[index];
    case GraphicsApi::OpenGL:
        return kGlsl.suffixes[index];
    default:
        return {};
    }
}

std::string_view stageFileSuffix(uint64_t index) {
    return stageFileSuffix(index, Application::instance()->graphicsApi);
}

std::string_view stageFileFilters(uint64_t index, GraphicsApi api) {
    static constexpr std::array<std::string_view, kStageCount> hlsl{
        "vs,vert,vertex,hlsl,vs.hlsl,vertex.hlsl",
        "hs,hull,hlsl,hs.hlsl,hull.hlsl",
        "ds,domain,hlsl,ds.hlsl,domain.hlsl",
        "gs,geom,geometry,hlsl,gs.hlsl, geometry.hlsl",
        "ps,pixel,hlsl,ps.hlsl, pixel.hlsl",
    };
    static constexpr std::array<std::string_view, kStageCount> glsl{
        "vs,vert,vertex,glsl,vs.glsl,vert.glsl,vertex.glsl",
        "tcs,tese,control,tesscontrol,glsl,tcs.glsl,tesc.glsl,tesscontrol.glsl",
        "tes,tesc,eval,evaluation,tesseval,glsl,tes.glsl,tese.glsl,tesseval.glsl",
        "gs,geom,geometry,glsl,gs.glsl,geom.glsl,geometry.glsl",
        "fs,frag,fragment,glsl,fs.glsl,frag.glsl,fragment.glsl",
    };
    if (index >= kStageCount) {
        return {};
    }
    switch (api) {
    case GraphicsApi::Direct3D11:
        return hlsl[index];
    case GraphicsApi::OpenGL:
        return glsl[index];
    default:
        return {};
    }
}
