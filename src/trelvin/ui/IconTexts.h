#pragma once
// UTF-8 texts of the icon glyphs that more than one of the playground's
// windows show (from the icon fonts merged into the interface font).

inline constexpr const char* kIconAdd = "\xef\x83\xbe";    // U+F0FE
inline constexpr const char* kIconRemove = "\xef\x87\xb8"; // U+F1F8
inline constexpr const char* kIconScene = "\xef\x86\xb3";  // U+F1B3
