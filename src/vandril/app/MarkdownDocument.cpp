#include "vandril/app/MarkdownDocument.h"

#include "vandril/core/Text.h"

#include <charconv>
#include <md4c.h>
#include <optional>
#include <string>

namespace {

// The few named entities the documents use; others stay as written.
std::optional<std::string> decodeEntity(std::string_view entity) {
    static constexpr std::pair<std::string_view, std::string_view> named[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&nbsp;", "\xc2\xa0"},
    };
    for (const auto& [name, text] : named) {
        if (entity == name) {
            return std::string(text);
        }
    }
    // md4c hands on only well-formed references: "&#" digits ";" or "&#x" hex digits ";".
    if (entity.size() > 3 && entity.starts_with("&#") && entity.ends_with(';')) {
        const bool hex = entity[2] == 'x' || entity[2] == 'X';
        const std::string_view digits = entity.substr(hex ? 3 : 2, entity.size() - (hex ? 4 : 3));
        uint32_t codePoint = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), codePoint, hex ? 16 : 10);
        const bool valid = error == std::errc() && end == digits.data() + digits.size() && codePoint != 0 &&
                           codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
        return wideToUtf8(std::wstring(1, wchar_t(valid ? codePoint : 0xFFFD)));
    }
    return std::nullopt;
}

std::string attributeText(const MD_ATTRIBUTE& attribute) {
    return std::string(attribute.text, attribute.size);
}

class Builder {
public:
    explicit Builder(std::string_view linkIcon) : linkIcon(linkIcon) {}

    std::vector<MarkdownBlock> blocks;

    void enterBlock(MD_BLOCKTYPE type, void* detail) {
        switch (type) {
        case MD_BLOCK_UL:
            lists.push_back({false, 0});
            break;
        case MD_BLOCK_OL:
            lists.push_back({true, static_cast<const MD_BLOCK_OL_DETAIL*>(detail)->start});
            break;
        case MD_BLOCK_LI: {
            MarkdownBlock& item = open(MarkdownBlock::Kind::ListItem, int(lists.size()));
            if (!lists.empty() && lists.back().ordered) {
                item.marker = std::to_string(lists.back().next++) + ".";
            }
            itemAwaitsText = true;
            break;
        }
        case MD_BLOCK_P:
            // The first paragraph of a loose list item is the item's own text.
            if (!itemAwaitsText) {
                open(MarkdownBlock::Kind::Paragraph, int(lists.size()));
            }
            break;
        case MD_BLOCK_H:
            open(MarkdownBlock::Kind::Heading, int(static_cast<const MD_BLOCK_H_DETAIL*>(detail)->level));
            break;
        case MD_BLOCK_CODE:
            open(MarkdownBlock::Kind::CodeBlock, int(lists.size()));
            break;
        case MD_BLOCK_HR:
            open(MarkdownBlock::Kind::Rule, int(lists.size()));
            break;
        default:
            break;
        }
    }

    void leaveBlock(MD_BLOCKTYPE type) {
        switch (type) {
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
            lists.pop_back();
            break;
        case MD_BLOCK_CODE:
            // The last line's newline ends the block, it is not a line of its own.
            if (current && !current->runs.empty() && current->runs.back().text.ends_with('\n')) {
                current->runs.back().text.pop_back();
            }
            current = nullptr;
            break;
        case MD_BLOCK_LI:
        case MD_BLOCK_P:
        case MD_BLOCK_H:
        case MD_BLOCK_HR:
            current = nullptr;
            itemAwaitsText = false;
            break;
        default:
            break;
        }
    }

    void enterSpan(MD_SPANTYPE type, void* detail) {
        switch (type) {
        case MD_SPAN_EM:
            ++depth[0];
            break;
        case MD_SPAN_STRONG:
            ++depth[1];
            break;
        case MD_SPAN_CODE:
            ++depth[2];
            break;
        case MD_SPAN_A:
            links.push_back(attributeText(static_cast<const MD_SPAN_A_DETAIL*>(detail)->href));
            break;
        case MD_SPAN_IMG:
            if (imageDepth++ == 0) {
                MarkdownRun image{MarkdownRun::Kind::Image, "",
                                  attributeText(static_cast<const MD_SPAN_IMG_DETAIL*>(detail)->src), 0};
                block().runs.push_back(std::move(image));
            }
            break;
        default:
            break;
        }
    }

    void leaveSpan(MD_SPANTYPE type) {
        switch (type) {
        case MD_SPAN_EM:
            --depth[0];
            break;
        case MD_SPAN_STRONG:
            --depth[1];
            break;
        case MD_SPAN_CODE:
            --depth[2];
            break;
        case MD_SPAN_A:
            if (!linkIcon.empty() && imageDepth == 0) {
                block().runs.push_back({MarkdownRun::Kind::LinkIcon, std::string(linkIcon), links.back(), 0});
            }
            links.pop_back();
            break;
        case MD_SPAN_IMG:
            --imageDepth;
            break;
        default:
            break;
        }
    }

    void text(MD_TEXTTYPE type, std::string_view text) {
        switch (type) {
        case MD_TEXT_BR:
            block().runs.push_back({MarkdownRun::Kind::LineBreak, "", "", 0});
            return;
        case MD_TEXT_SOFTBR:
            append(" ");
            return;
        case MD_TEXT_NULLCHAR:
            append("\xef\xbf\xbd");
            return;
        case MD_TEXT_ENTITY:
            append(decodeEntity(text).value_or(std::string(text)));
            return;
        default:
            append(text);
            return;
        }
    }

private:
    struct List {
        bool ordered;
        unsigned next;
    };

    MarkdownBlock& open(MarkdownBlock::Kind kind, int level) {
        blocks.push_back({kind, level, "", {}});
        current = &blocks.back();
        itemAwaitsText = false;
        return *current;
    }

    // Text outside any block (a tight list item's text after a nested list)
    // starts a paragraph at the list's depth.
    MarkdownBlock& block() {
        itemAwaitsText = false;
        return current ? *current : open(MarkdownBlock::Kind::Paragraph, int(lists.size()));
    }

    void append(std::string_view text) {
        MarkdownBlock& target = block();
        if (imageDepth > 0) {
            target.runs.back().text += text; // the image's alt text
            return;
        }
        const uint8_t style = uint8_t((depth[0] > 0 ? kMarkdownEmphasis : 0) | (depth[1] > 0 ? kMarkdownStrong : 0) |
                                      (depth[2] > 0 ? kMarkdownCode : 0));
        const MarkdownRun::Kind kind = links.empty() ? MarkdownRun::Kind::Text : MarkdownRun::Kind::Link;
        const std::string address = links.empty() ? std::string() : links.back();
        if (!target.runs.empty()) {
            MarkdownRun& last = target.runs.back();
            if (last.kind == kind && last.style == style && last.target == address) {
                last.text += text;
                return;
            }
        }
        target.runs.push_back({kind, std::string(text), address, style});
    }

    std::string_view linkIcon;
    std::vector<List> lists;
    std::vector<std::string> links;
    int depth[3] = {0, 0, 0}; // emphasis, strong, code span
    int imageDepth = 0;
    MarkdownBlock* current = nullptr; // points into blocks, valid until the next open
    bool itemAwaitsText = false;
};

} // namespace

std::vector<MarkdownBlock> parseMarkdown(std::string_view text, std::string_view linkIcon) {
    Builder builder(linkIcon);
    MD_PARSER parser{};
    parser.flags = MD_FLAG_NOHTML;
    parser.enter_block = [](MD_BLOCKTYPE type, void* detail, void* self) {
        static_cast<Builder*>(self)->enterBlock(type, detail);
        return 0;
    };
    parser.leave_block = [](MD_BLOCKTYPE type, void*, void* self) {
        static_cast<Builder*>(self)->leaveBlock(type);
        return 0;
    };
    parser.enter_span = [](MD_SPANTYPE type, void* detail, void* self) {
        static_cast<Builder*>(self)->enterSpan(type, detail);
        return 0;
    };
    parser.leave_span = [](MD_SPANTYPE type, void*, void* self) {
        static_cast<Builder*>(self)->leaveSpan(type);
        return 0;
    };
    parser.text = [](MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* self) {
        static_cast<Builder*>(self)->text(type, std::string_view(text, size));
        return 0;
    };
    // md4c scans parts of its input with C string functions, so it needs a
    // terminating zero after the text; a string_view into a document does not
    // promise one.
    const std::string terminated(text);
    md_parse(terminated.c_str(), MD_SIZE(terminated.size()), &parser, &builder);
    return std::move(builder.blocks);
}
