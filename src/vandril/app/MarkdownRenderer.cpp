#include "vandril/app/MarkdownRenderer.h"

#include "vandril/app/ImguiScoped.h"
#include "vandril/app/MarkdownDocument.h"

#include <imgui.h>

#include <algorithm>
#include <string>

namespace ImGui {

namespace {

// Lays out runs word by word between the left edge of the block and the right
// edge of the content region, wrapping before a word that would not fit.
class RunWriter {
public:
    explicit RunWriter(const MarkdownConfig& config)
        : config_(config), right_(GetCursorScreenPos().x + GetContentRegionAvail().x) {}

    void write(const MarkdownRun& run) {
        switch (run.kind) {
        case MarkdownRun::Kind::LineBreak:
            if (!lineStart_) {
                lineStart_ = true;
            } else {
                NewLine();
            }
            return;
        case MarkdownRun::Kind::Image:
            writeImage(run);
            return;
        default:
            writeWords(run.text, run);
            return;
        }
    }

private:
    void writeImage(const MarkdownRun& run) {
        MarkdownImageData image;
        if (config_.imageCallback) {
            const MarkdownLinkData link{run.text.c_str(), int(run.text.size()), run.target.c_str(),
                                        int(run.target.size()), config_.userData, true};
            image = config_.imageCallback(link);
        }
        if (image.isValid) {
            place(image.size.x);
            Image(image.textureId, image.size);
            return;
        }
        std::string placeholder = run.text.empty() ? std::string(kMarkdownImagePlaceholder)
                                                   : run.text + " " + std::string(kMarkdownImagePlaceholder);
        MarkdownRun shown = run;
        shown.kind = MarkdownRun::Kind::Image;
        writeWords(placeholder, shown);
    }

    void writeWords(std::string_view text, const MarkdownRun& run) {
        size_t at = 0;
        while (at < text.size()) {
            // A word with the blanks after it; the blanks need not fit the line.
            size_t wordEnd = text.find(' ', at);
            wordEnd = wordEnd == std::string_view::npos ? text.size() : wordEnd;
            size_t end = text.find_first_not_of(' ', wordEnd);
            end = end == std::string_view::npos ? text.size() : end;
            const std::string_view word = text.substr(at, wordEnd - at);
            const std::string_view piece = text.substr(at, end - at);
            place(CalcTextSize(word.data(), word.data() + word.size()).x);
            writePiece(piece, run);
            at = end;
        }
    }

    // Puts the cursor after the previous item when `width` still fits the line.
    void place(float width) {
        if (!lineStart_ && lastRight_ + width <= right_) {
            SameLine(0.0f, 0.0f);
        }
        lineStart_ = false;
    }

    void writePiece(std::string_view piece, const MarkdownRun& run) {
        const ImGuiStyle& style = GetStyle();
        const ImVec2 size = CalcTextSize(piece.data(), piece.data() + piece.size());
        const ImVec2 pos = GetCursorScreenPos();
        const bool link = run.kind == MarkdownRun::Kind::Link || run.kind == MarkdownRun::Kind::LinkIcon;
        ImDrawList* drawList = GetWindowDrawList();
        if (run.style & kMarkdownCode) {
            drawList->AddRectFilled(pos, ImVec2(pos.x + size.x, pos.y + size.y), GetColorU32(ImGuiCol_FrameBg));
        }
        ImGuiCol color = ImGuiCol_Text;
        if (link) {
            color = ImGuiCol_ButtonHovered;
        } else if (run.kind == MarkdownRun::Kind::Image) {
            color = ImGuiCol_TextDisabled;
        } else if (run.style & kMarkdownEmphasis) {
            color = ImGuiCol_CheckMark;
        }
        {
            ScopedStyleColor textColor(ImGuiCol_Text, style.Colors[color]);
            TextUnformatted(piece.data(), piece.data() + piece.size());
        }
        if (run.style & kMarkdownStrong) {
            // No bold face is loaded: the text is drawn again a pixel to the right.
            drawList->AddText(ImVec2(pos.x + 1.0f, pos.y), GetColorU32(color), piece.data(),
                              piece.data() + piece.size());
        }
        lastRight_ = GetItemRectMax().x;
        if (link && IsItemHovered()) {
            SetMouseCursor(ImGuiMouseCursor_Hand);
            const ImVec2 max = GetItemRectMax();
            drawList->AddLine(ImVec2(pos.x, max.y), max, GetColorU32(color));
            if (IsMouseClicked(ImGuiMouseButton_Left) && config_.linkCallback) {
                const MarkdownLinkData data{piece.data(), int(piece.size()), run.target.c_str(),
                                            int(run.target.size()), config_.userData, false};
                config_.linkCallback(data);
            }
        }
    }

    const MarkdownConfig& config_;
    float right_;
    float lastRight_ = 0.0f;
    bool lineStart_ = true;
};

void writeRuns(const MarkdownBlock& block, const MarkdownConfig& config) {
    RunWriter writer(config);
    for (const MarkdownRun& run : block.runs) {
        writer.write(run);
    }
    if (block.runs.empty()) {
        NewLine();
    }
}

void drawBlock(const MarkdownBlock& block, const MarkdownConfig& config) {
    const float indent = GetStyle().IndentSpacing * float(block.level);
    switch (block.kind) {
    case MarkdownBlock::Kind::Heading: {
        const size_t level = size_t(std::clamp(block.level, 1, int(MarkdownConfig::kHeadingLevels))) - 1;
        const MarkdownHeadingFormat& format = config.headingFormats[level];
        // A heading without a font of its own is drawn in the current font.
        PushFont(format.font ? format.font : GetFont());
        writeRuns(block, config);
        PopFont();
        if (format.separator) {
            Separator();
        }
        return;
    }
    case MarkdownBlock::Kind::ListItem: {
        const float outer = GetStyle().IndentSpacing * float(block.level - 1);
        if (outer > 0.0f) {
            Indent(outer);
        }
        if (block.marker.empty()) {
            Bullet();
        } else {
            TextUnformatted(block.marker.c_str());
            SameLine();
        }
        writeRuns(block, config);
        if (outer > 0.0f) {
            Unindent(outer);
        }
        return;
    }
    case MarkdownBlock::Kind::Rule:
        Separator();
        return;
    case MarkdownBlock::Kind::CodeBlock:
        // Lines of code keep their own breaks and are never wrapped.
        for (const MarkdownRun& run : block.runs) {
            TextUnformatted(run.text.data(), run.text.data() + run.text.size());
        }
        return;
    default:
        if (indent > 0.0f) {
            Indent(indent);
        }
        writeRuns(block, config);
        if (indent > 0.0f) {
            Unindent(indent);
        }
        return;
    }
}

} // namespace

void Markdown(std::string_view text, const MarkdownConfig& config) {
    const std::vector<MarkdownBlock> blocks = parseMarkdown(text, config.linkIcon);
    for (size_t i = 0; i < blocks.size(); ++i) {
        // A paragraph after another block is set off by a little space.
        if (i > 0 && blocks[i].kind == MarkdownBlock::Kind::Paragraph) {
            Spacing();
        }
        drawBlock(blocks[i], config);
    }
}

} // namespace ImGui
