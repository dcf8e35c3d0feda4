#pragma once
// The "Split Flipbook" dialog: a preview of the texture with the cell grid,
// rows and columns, an identifier prefix, the naming scheme and (for
// uncompressed formats) "Generate Mips"; "Split" cuts the cells and writes
// them beside the source (splitFlipbook), then a popup tells the outcome:
// "Completed" names the folder; "Split Incomplete" says how many cells were
// written there and which were not, and why; "Split Failed" says that nothing
// was written and why (the refusal, or the system's message).
//
// Threads: main thread only; the split runs inside the frame "Split" is
// pressed in.

#include "fennoth/tools/FlipbookSplit.h"
#include "hostimg/TextureView.h"
#include "vandril/app/UI.h"

#include <imgui.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class Texture;

class FlipbookSplitUI : public UI {
public:
    static constexpr const char* kTitle = "Split Flipbook";
    static constexpr const char* kCompletedTitle = "Completed";
    static constexpr const char* kIncompleteTitle = "Split Incomplete";
    static constexpr const char* kFailedTitle = "Split Failed";
    static constexpr float kPreviewSize = 256.0f;

    // `preview`: the texture's GPU twin drawn under the grid (shared, kept for
    // each frame it is drawn in); null shows the grid over a white box.
    // `documentPath` empty (a composed texture): the cells go to the working
    // directory, named after "flipbook".
    FlipbookSplitUI(hostimg::TextureView texture, std::shared_ptr<Texture> preview,
                    const std::filesystem::path& documentPath);

    void open() override;
    void draw() override;

    void drawSettings();
    void drawCompleted();
    // The split as "Split" runs it; fills the outcome shown by the completion popup.
    void split();
    // The outcome popup's title after split(): kCompletedTitle,
    // kIncompleteTitle or kFailedTitle.
    const char* resultTitle() const;
    // The file name cell 0 gets under `scheme` (no folder), for the radio labels.
    std::string firstCellName(FlipbookNaming scheme) const;
    // The folder the cells go to.
    std::filesystem::path cellFolder() const;

    hostimg::TextureView view;
    std::shared_ptr<Texture> previewTexture;
    std::filesystem::path sourcePath;
    bool done = false;
    uint32_t columns = 1;
    uint32_t rows = 1;
    int32_t naming = 0;
    std::array<char, 64> prefix{};
    bool generateMips = false;
    // The outcome of the split: the refusal, or the cells not written.
    std::string error;
    std::vector<std::string> failures;
    std::string firstReason;
    size_t written = 0;

private:
    void drawPreview(uint32_t width, uint32_t height);
};
