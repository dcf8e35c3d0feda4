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

// How many times `name` stands in `text` as a whole word.
inline size_t wholeWordCount(const std::string& text, const std::string& name)
{
    size_t count = 0;
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + name.size()))
        if (isWholeWordAt(text, at, name.size()))
            ++count;
    return count;
}

} // namespace d3d11gl
