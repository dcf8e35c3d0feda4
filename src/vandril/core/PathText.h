#pragma once
// Conversions between file-system paths and the UTF-8 and wide texts that
// workspace files, texture bindings and dialogs hold. They never go through
// the locale, which cannot convert non-ASCII text in the "C" locale.

#include "vandril/core/Text.h"

#include <filesystem>
#include <string>
#include <string_view>

inline std::string pathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

inline std::filesystem::path pathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::wstring pathToWide(const std::filesystem::path& path) {
    return utf8ToWide(pathToUtf8(path));
}

inline std::filesystem::path pathFromWide(std::wstring_view text) {
    return pathFromUtf8(wideToUtf8(text));
}
