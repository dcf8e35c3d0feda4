#pragma once
// Draws a markdown document with ImGui as the configuration says: headings in
// the heading fonts with their separators, wrapped paragraphs, list items,
// emphasis, code, links followed by the link icon (a click calls the link
// callback) and images through the image callback, with a placeholder text
// when no image is available. Main thread, inside the ImGui frame.

#include "vandril/app/MarkdownConfig.h"

#include <string_view>

namespace ImGui {

void Markdown(std::string_view text, const MarkdownConfig& config);

// What an image that is not available shows instead.
inline constexpr std::string_view kMarkdownImagePlaceholder = "(image not available)";

} // namespace ImGui
