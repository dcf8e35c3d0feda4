#pragma once
// The configuration of the markdown renderer that the credits and about
// windows use: what a link and an image do, the icon shown after links, the
// font and separator of heading levels 1 to 3, and user data for the callbacks.

#include <imgui.h>

#include <array>
#include <string>

namespace ImGui {

// A link or image reference met while rendering.
struct MarkdownLinkData {
    const char* text = nullptr;
    int textLength = 0;
    const char* link = nullptr;
    int linkLength = 0;
    void* userData = nullptr;
    bool isImage = false;
};

// What an image callback answers; isValid false shows placeholder text.
struct MarkdownImageData {
    bool isValid = false;
    ImTextureID textureId = nullptr;
    ImVec2 size{0.0f, 0.0f};
};

struct MarkdownHeadingFormat {
    // Null: the current font.
    ImFont* font = nullptr;
    bool separator = true;
};

struct MarkdownConfig {
    static constexpr size_t kHeadingLevels = 3;

    void (*linkCallback)(const MarkdownLinkData& link) = nullptr;
    MarkdownImageData (*imageCallback)(const MarkdownLinkData& link) = nullptr;
    std::string linkIcon;
    std::array<MarkdownHeadingFormat, kHeadingLevels> headingFormats{};
    void* userData = nullptr;
};

} // namespace ImGui
