#include "fennoth/app/CommandLine.h"

GraphicsApi graphicsApiFromOption(std::string_view text) {
    if (text == "zarn" || text == "directx11" || text == "d3d11") {
        return GraphicsApi::Direct3D11;
    }
    return GraphicsApi::OpenGL;
}
