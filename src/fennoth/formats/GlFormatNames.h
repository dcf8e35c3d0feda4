#pragma once
// Display names of OpenGL enumerants: sized internal formats, pixel-transfer
// formats and types, and swizzle sources. Each name is a static NUL-terminated
// literal, so its data() may be passed on as a C string. Any thread.
// 0 gives "0" ("GL_ZERO" for a swizzle), a value not listed "GL_INVALID_ENUM".
// The translation of a pixel format into these values is pixtype::toGlFormat.

#include <cstdint>
#include <string_view>

std::string_view glInternalFormatName(uint32_t value);
std::string_view glFormatName(uint32_t value);
std::string_view glTypeName(uint32_t value);
std::string_view glSwizzleName(uint32_t value);
