#pragma once
// The callbacks the ImGui manager installs by default: the path fields'
// browse (the native open dialog) and view (the desktop's opener), and the
// markdown renderer's link (the desktop's browser) and image (none) answers.

#include "vandril/app/MarkdownConfig.h"
#include "vandril/app/PathFieldConfig.h"

#include <filesystem>
#include <optional>
#include <string>

class ImguiManager;

// Shows a one-frame "Browsing..." modal and runs FileDialog::open on the
// std::unique_ptr<FileDialog> whose address is the context's user pointer
// (made there when empty), starting at the field's path. The chosen path, or
// nothing for any other status.
std::optional<std::wstring> defaultBrowseCallback(const ImGui::PathFieldContext& context);

// Whether a path may be handed to the desktop's opener: only an existing
// regular file that is neither executable nor a desktop entry, so that a path
// read from a document can never start a program.
bool isViewablePath(const std::filesystem::path& path);

// Opens the field's path with the program the desktop associates with it when
// isViewablePath allows it; anything else is logged and nothing starts.
void defaultViewCallback(const ImGui::PathFieldContext& context);

// The path fields' settings that the manager installs: the view button shown,
// browse and view through the two callbacks above.
ImGui::PathFieldConfig defaultPathFieldConfig();

// The manager's shared path-field settings, or the defaults it installs when
// there is no manager (a window not registered yet, or drawn without one).
ImGui::PathFieldConfig pathFieldConfigOf(const ImguiManager* manager);

// Opens the link's address in the browser (https addresses only).
void markdownLinkCallback(const ImGui::MarkdownLinkData& link);

// Images are not shown: always answers that the image is unavailable.
ImGui::MarkdownImageData markdownImageCallback(const ImGui::MarkdownLinkData& link);
