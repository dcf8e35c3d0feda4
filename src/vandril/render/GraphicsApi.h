#pragma once
// The graphics API a program runs on and every form of its name: settings
// section names and the workspace file's "graphicsApi" value (lower case, long:
// "directx11", "opengl"), workspace file extensions (lower case, abbreviated:
// "zarn", "ogl") and the capitalised text shown to users ("DirectX 11").

#include <cstdint>

// Any other value is an unknown API.
enum class GraphicsApi : int32_t {
    Direct3D11 = 1,
    OpenGL = 2,
};

enum class LetterCase : int32_t {
    Upper = 0,
    Lower = 1,
    Capitalised = 2,
    Camel = 3,
};

struct ApiNameStyle {
    LetterCase letterCase = LetterCase::Upper;
    // The short form.
    bool abbreviated : 1 = false;
    // A blank before the version number; only the Direct3D 11 names have one.
    bool spaced : 1 = false;
};

// A constant NUL-terminated name; never allocates. "unknown" for an unknown
// API whatever the style; "" for a letter case outside the four above.
const char* graphicsApiName(GraphicsApi api, ApiNameStyle style);
