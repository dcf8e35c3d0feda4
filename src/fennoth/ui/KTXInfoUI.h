#pragma once
// The info window's panel of a KTX file: the file identifier made printable,
// the header field by field, and every key/value pair with its value as a
// hex dump. The pairs are a view of the reader's list, which the document
// keeps alive as long as the window.

#include "fennoth/ui/BaseTextureInfoUI.h"
#include "vandril/image/KtxLoader.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

// The bytes of a hex dump and the widths of its cells ("FF " and " ",
// rounded up).
struct HexDumpLayout {
    std::span<const uint8_t> bytes;
    float cellWidth = 0.0f;
    float spaceWidth = 0.0f;
};

// Two columns: rows of hex cells (the last row padded with ".. " fillers)
// and the same bytes as characters ('.' outside 0x20-0x7E).
void drawHexDump(const HexDumpLayout& layout);
// A text width rounded up as the dump measures its cells.
float roundedTextWidth(const char* text);

class KTXInfoUI : public BaseTextureInfoUI {
public:
    // The identifier becomes printable text: CR and LF as \r and \n, other
    // bytes below 0x20 as \x and two hex digits, the rest as the character
    // of that code (U+0080-U+00FF for the high bytes).
    void setHeader(std::span<const uint8_t, 12> identifier, const KtxLoader::Header& ktxHeader,
                   std::span<const KtxLoader::KeyValuePair> entries);
    void draw() override;

    std::string identifierText;
    KtxLoader::Header header{};
    std::span<const KtxLoader::KeyValuePair> keyValues;
};
