#pragma once
// Reading the GLSL this layer generates as text: where a name stands as a
// whole word. Shared by the compiler helper's finishing passes and the
// linking of stages.

#include <cctype>
#include <string>

namespace d3d11gl {

inline bool isGlslIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// True when the `length` characters at `at` of `text` are a whole word: no
// identifier character stands right before or after them.
inline bool isWholeWordAt(const std::string& text, size_t at, size_t length)
{
    return (at == 0 || !isGlslIdentifierChar(text[at - 1]))
        && (at + length >= text.size() || !isGlslIdentifierChar(text[at + length]));
}

} // namespace d3d11gl
