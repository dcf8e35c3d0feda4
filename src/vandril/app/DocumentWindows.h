#pragma once
// The Credits and About windows of the Help menus: modal popups that render
// markdown documents compiled into the program. The caller keeps a flag per
// window, sets it from the menu and replaces it every frame with the result
// while it is set. Main thread, inside the ImGui frame.

#include "vandril/app/MarkdownConfig.h"

#include <string>
#include <string_view>

class FileCache;

// True while the Credits window stays open; false once "Close" is pressed
// (in that frame) or when "docs/credits_acknowledgements.md" cannot be read.
bool showCreditsWindow();
// The same for the About window of `productName`.
bool showAboutWindow(std::string_view productName);

// The same on a given file cache and markdown configuration.
bool showCreditsWindow(FileCache& cache, const ImGui::MarkdownConfig& config);
bool showAboutWindow(std::string_view productName, FileCache& cache, const ImGui::MarkdownConfig& config);

// The About window's own text: the product as a heading, the notice line, the
// version (the release date, 2020.05.07) and the maker's web address as a link.
std::string aboutText(std::string_view productName);
