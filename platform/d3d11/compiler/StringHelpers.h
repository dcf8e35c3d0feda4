#pragma once
// Small string helpers that several of the compiler helper's sources share.

#include <cctype>
#include <cstddef>
#include <string>

namespace d3d11gl {

// What a search of a text or a token list gives when it finds nothing
// (std::string::npos), under both names the sources use for it.
inline constexpr size_t npos = std::string::npos;
inline constexpr size_t none = std::string::npos;

// Whether `c` may be part of a name: a letter, a digit or an underscore.
inline bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// `s` with its letters in upper case.
inline std::string upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace d3d11gl
