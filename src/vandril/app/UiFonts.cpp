#include "vandril/app/UiFonts.h"

#include "vandril/app/Application.h"
#include "vandril/app/ImguiManager.h"
#include "vandril/core/FileCache.h"
#include "vandril/render/ResourceManager.h"

#include "embedded/documentFiles.h"
#include "embedded/fontFiles.h"

namespace {

struct QueuedFont {
    const wchar_t* path;
    ImguiManager::GlyphRange range;
    bool isDefault;
};

constexpr float kNominalSize = 12.0f;

// Later fonts merge into the first: the default font carries Latin-1 text and
// every icon from U+F000 to U+F976.
constexpr QueuedFont kFonts[] = {
    {L"resources/fonts/Ubuntu-R.ttf", {0x0020, 0x00FF}, true},
    {L"resources/fonts/Font Awesome 5 Free-Solid-900.otf", {0xF000, 0xF976}, false},
    {L"resources/fonts/Font Awesome 5 Free-Regular-400.otf", {0xF000, 0xF976}, false},
};

} // namespace

bool loadUiFonts(ImguiManager& manager, FileCache& cache, std::span<const EmbeddedFile> fonts) {
    cache.addFiles(documentTextFiles);
    cache.addFiles(fonts);
    for (const QueuedFont& font : kFonts) {
        manager.addFont(font.path, std::span(&font.range, 1), kNominalSize, font.isDefault);
    }
    manager.markdownConfig->linkIcon = icons::kLink;
    manager.pathFieldConfig->browseLabel = icons::kBrowse.data();
    manager.pathFieldConfig->viewLabel = icons::kView.data();
    return manager.buildFonts();
}

bool Application::loadUiFonts() {
    return ::loadUiFonts(*imguiManager, resourceManager->fileCache(), fontBinaryFiles);
}
