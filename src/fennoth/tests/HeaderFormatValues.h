#pragma once
// Enumerant values as the installed OpenGL, OpenGL ES and Vulkan headers
// define them, for checking the viewer's name tables (tests only).

#include <cstdint>
#include <string_view>
#include <vector>

struct NamedValue {
    uint32_t value;
    std::string_view name;
};

// Internal formats from GL/glext.h and GLES2/gl2ext.h, together the 133 that
// glInternalFormatName names.
std::vector<NamedValue> desktopGlHeaderFormatValues();
std::vector<NamedValue> glesHeaderFormatValues();
