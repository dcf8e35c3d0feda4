#pragma once
// A markdown text (CommonMark, read by md4c) turned into blocks of styled
// runs, the form the markdown renderer draws from. Parsing needs no ImGui, so
// the runs can be checked without a frame. Raw HTML is kept as plain text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum MarkdownStyle : uint8_t {
    kMarkdownEmphasis = 1,
    kMarkdownStrong = 2,
    kMarkdownCode = 4, // a code span
};

struct MarkdownRun {
    enum class Kind : uint8_t {
        Text,
        Link,      // text of a link; `target` is its address
        LinkIcon,  // the link icon after a link's text; `target` is the link's address
        Image,     // an image, never loaded: `text` is its alt text, `target` its source
        LineBreak, // a hard line break
    };
    Kind kind = Kind::Text;
    std::string text;
    std::string target;
    uint8_t style = 0; // MarkdownStyle bits

    bool operator==(const MarkdownRun&) const = default;
};

struct MarkdownBlock {
    enum class Kind : uint8_t { Paragraph, Heading, ListItem, CodeBlock, Rule };
    Kind kind = Kind::Paragraph;
    // Heading: its level (1-6). Otherwise the depth of the lists around the
    // block (0 outside any list; a list item is at least 1).
    int level = 0;
    // A list item's marker: "" for a bullet, "3." for an ordered item.
    std::string marker;
    std::vector<MarkdownRun> runs;

    bool operator==(const MarkdownBlock&) const = default;
};

// The blocks of `text` in reading order. `linkIcon` (UTF-8, may be empty)
// follows every link's text as a run of its own.
std::vector<MarkdownBlock> parseMarkdown(std::string_view text, std::string_view linkIcon);
