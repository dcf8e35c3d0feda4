#pragma once
// The interface fonts and icon texts both programs use: a Latin-1 text font
// with the solid and regular icon fonts merged into it, and the heading sizes
// the ImGui manager derives from it.

#include "vandril/core/EmbeddedFile.h"

#include <span>
#include <string_view>

class FileCache;
class ImguiManager;

namespace icons {
// UTF-8 texts of one icon glyph each.
inline constexpr std::string_view kLink = "\xef\x8d\x9d";      // U+F35D, after markdown links
inline constexpr std::string_view kBrowse = "\xef\x81\xbc";    // U+F07C, the path field's browse button
inline constexpr std::string_view kView = "\xef\x81\xae";      // U+F06E, the path field's view button
inline constexpr std::string_view kCopyright = "\xef\x87\xb9"; // U+F1F9, before the year in the About window
} // namespace icons

// What Application::loadUiFonts does, on a given manager and cache: registers
// the compiled-in documents and `fonts` (rows of the font set), queues the
// three fonts, sets the icon texts and returns the manager's buildFonts.
bool loadUiFonts(ImguiManager& manager, FileCache& cache, std::span<const EmbeddedFile> fonts);
