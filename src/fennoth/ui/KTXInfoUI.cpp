#include "fennoth/ui/KTXInfoUI.h"

#include "fennoth/formats/GlFormatNames.h"
#include "fennoth/text/ToUtf8.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

float roundedTextWidth(const char* text) { return float(int(ImGui::CalcTextSize(text).x + 0.95f)); }

void drawHexDump(const HexDumpLayout& layout) {
    if (layout.bytes.empty()) {
        return;
    }
    ImGui::Columns(2);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float a = ImGui::GetColumnWidth();
    const float b = a - style.IndentSpacing + layout.spaceWidth;
    const size_t size = layout.bytes.size();
    const size_t n = size_t(std::max(1, int(std::ceil(b / layout.cellWidth))));
    const size_t rows = (size + n - 1) / n;
    for (size_t row = 0; row < rows; ++row) {
        const size_t end = std::min(size, (row + 1) * n);
        for (size_t i = row * n; i < end; ++i) {
            ImGui::Text("%02X ", unsigned(layout.bytes[i]));
            if (i + 1 < end) {
                ImGui::SameLine(0.0f, 0.0f);
            }
        }
    }
    const size_t fillers = rows * n - size;
    if (fillers > 0) {
        const float f = roundedTextWidth(".. ");
        ImGui::SameLine(0.0f, 0.0f);
        for (size_t i = 0; i + 1 < fillers; ++i) {
            ImGui::TextUnformatted(".. ");
            ImGui::SameLine(0.0f, std::max(0.0f, layout.cellWidth - f));
        }
        ImGui::TextUnformatted(".. ");
    }
    ImGui::NextColumn();
    if (layout.cellWidth - layout.spaceWidth + style.IndentSpacing > b) {
        ImGui::SetColumnOffset(1, layout.cellWidth + style.IndentSpacing);
    }
    for (size_t row = 0; row < rows; ++row) {
        const size_t end = std::min(size, (row + 1) * n);
        for (size_t i = row * n; i < end; ++i) {
            const uint8_t c = layout.bytes[i];
            ImGui::Text("%c", c >= 0x20 && c <= 0x7E ? char(c) : '.');
            if (i + 1 < end) {
                ImGui::SameLine(0.0f, 2.0f);
            }
        }
    }
    ImGui::Columns(1);
}

void KTXInfoUI::setHeader(std::span<const uint8_t, 12> identifier, const KtxLoader::Header& ktxHeader,
                          std::span<const KtxLoader::KeyValuePair> entries) {
    std::wstring wide;
    for (const uint8_t byte : identifier) {
        if (byte == 0x0D) {
            wide += L"\\r";
        } else if (byte == 0x0A) {
            wide += L"\\n";
        } else if (byte >= 0x20) {
            wide += wchar_t(byte);
        } else {
            wide += fmt::format(L"\\x{:02X}", unsigned(byte));
        }
    }
    identifierText = toUtf8(wide);
    header = ktxHeader;
    keyValues = entries;
}

void KTXInfoUI::draw() {
    if (section("Header")) {
        ImGui::Columns(2, "HeaderColumns");
        ImGui::Separator();
        textureProperty("FileIdentifier", identifierText.c_str(), true);
        hexProperty("EndiannessKey", header.endianness);
        textureProperty("glType", std::string(glTypeName(header.glType)).c_str(), false);
        property("glTypeSize", header.glTypeSize);
        textureProperty("glFormat", std::string(glFormatName(header.glFormat)).c_str(), false);
        textureProperty("glInternalFormat", std::string(glInternalFormatName(header.glInternalFormat)).c_str(), false);
        textureProperty("glBaseInternalFormat", std::string(glFormatName(header.glBaseInternalFormat)).c_str(),
                        false);
        property("pixelWidth", header.pixelWidth);
        property("pixelHeight", header.pixelHeight);
        property("pixelDepth", header.pixelDepth);
        property("ArrayElements", header.numberOfArrayElements);
        property("Faces", header.numberOfFaces);
        property("MipmapLevels", header.numberOfMipmapLevels);
        property("keyValueBytes", header.bytesOfKeyValueData);
        ImGui::Columns(1);
    }
    if (section("Key Value Pairs")) {
        if (keyValues.empty()) {
            ImGui::TextUnformatted("No key value data");
            return;
        }
        const float cellWidth = roundedTextWidth("FF ");
        const float spaceWidth = roundedTextWidth(" ");
        for (const KtxLoader::KeyValuePair& entry : keyValues) {
            // The key view holds its terminating zero byte.
            std::string_view key(reinterpret_cast<const char*>(entry.key.data()), entry.key.size());
            if (!key.empty() && key.back() == '\0') {
                key.remove_suffix(1);
            }
            const std::string heading = fmt::format("{} ({} bytes)", key, entry.key.size() + entry.value.size());
            ImGui::TextUnformatted(heading.c_str());
            ImGui::Separator();
            drawHexDump({entry.value, cellWidth, spaceWidth});
            ImGui::Separator();
        }
    }
}
