#include "vandril/render/GraphicsApi.h"

#include <cstddef>

namespace {

// Per letter case: full, full spaced, abbreviated, abbreviated spaced. The
// abbreviated Direct3D 11 names have only an upper- and a lower-case form, and
// only the Direct3D 11 names change with the blank.
constexpr const char* kDirect3D11Names[4][4] = {
    {"DIRECTX11", "DIRECTX 11", "ZARN", "DX 11"},
    {"directx11", "directx 11", "zarn", "dx 11"},
    {"DirectX11", "DirectX 11", "ZARN", "DX 11"},
    {"directX11", "directX 11", "zarn", "dx 11"},
};
constexpr const char* kOpenGlNames[4][4] = {
    {"OPENGL", "OPENGL", "OGL", "OGL"},
    {"opengl", "opengl", "ogl", "ogl"},
    {"OpenGL", "OpenGL", "OGL", "OGL"},
    {"OpenGL", "OpenGL", "ogl", "ogl"},
};

} // namespace

const char* graphicsApiName(GraphicsApi api, ApiNameStyle style) {
    const char* const(*names)[4] = nullptr;
    switch (api) {
    case GraphicsApi::Direct3D11: names = kDirect3D11Names; break;
    case GraphicsApi::OpenGL: names = kOpenGlNames; break;
    default: return "unknown";
    }
    const auto letterCase = size_t(style.letterCase);
    if (letterCase >= 4) {
        return "";
    }
    return names[letterCase][(style.abbreviated ? 2 : 0) + (style.spaced ? 1 : 0)];
}
