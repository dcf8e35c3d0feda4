#pragma once
// UTF-8 texts of the icon glyphs that more than one of the viewer's windows
// show (from the icon fonts merged into the interface font).

inline constexpr const char* kIconWarning = "\xEF\x81\xB1"; // U+F071
