#pragma once
// The viewer's command line: an optional image file and the graphics API.

#include "vandril/render/GraphicsApi.h"

#include <filesystem>
#include <string>
#include <string_view>

struct FennothCommandLine {
    // Empty when no file was named.
    std::filesystem::path file;
    // The "-g" text as given; empty when absent.
    std::string graphicsApi;
};

// "zarn", "directx11" and "d3d11" choose Direct3D 11; every other text, and
// none, OpenGL. Case-sensitive.
GraphicsApi graphicsApiFromOption(std::string_view text);
