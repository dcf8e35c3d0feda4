#include "fennoth/ui/ExrInfoUI.h"

#include "fennoth/document/Document.h"
#include "vandril/app/ImguiScoped.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <iterator>
#include <type_traits>

namespace {

constexpr const char* kCompressions[] = {
    "None", "RLE", "ZIP (per scanline)", "ZIP (per 16 scanlines)", "PIZ", "PXR24", "B44", "B44A", "DWAA", "DWAB",
};
constexpr const char* kDeepImageStates[] = {"Messy", "Sorted", "Non-Overlapping", "Tidy"};
constexpr const char* kEnvmaps[] = {"Lat-Long Map", "Cubemap"};
constexpr const char* kLineOrders[] = {"Increasing Y", "Decreasing Y", "Random Y"};
constexpr const char* kLevelModes[] = {"One Level", "Mipmaps", "Ripmaps"};
constexpr const char* kRowLabels[] = {"##Row0", "##Row1", "##Row2", "##Row3"};

// Floats are formatted as doubles: 0.1f shows as 0.10000000149011612.
template <class T> auto widen(T value) {
    if constexpr (std::is_same_v<T, float>) {
        return double(value);
    } else {
        return value;
    }
}

// A basic row with the name of an enumerator; a value outside the list (a
// file may hold any number there) shows as that number.
template <size_t N>
void enumRow(std::string& buffer, std::string_view label, int value, const char* const (&names)[N]) {
    if (value >= 0 && size_t(value) < N) {
        textureProperty(label, names[value], false);
        return;
    }
    fmt::format_to(std::back_inserter(buffer), "{}", value);
    textureProperty(label, buffer.c_str(), false);
    buffer.clear();
}

} // namespace

void ExrInfoUI::setParts(std::span<const OpenExrLoader::Part> readerParts) {
    parts.resize(readerParts.size());
    std::copy(readerParts.begin(), readerParts.end(), parts.begin());
}

bool ExrInfoUI::isSelected(size_t textureIndex) const {
    return document != nullptr && document->selectedTexture == textureIndex;
}

void ExrInfoUI::selectTexture(size_t textureIndex) {
    // Without textures there is nothing to select: count - 1 would wrap.
    if (document == nullptr || document->textures.empty()) {
        return;
    }
    document->selectedTexture = std::min(textureIndex, document->textures.size() - 1);
}

void ExrInfoUI::drawAttribute(const std::string& name, const ExrAttributeValue& value) {
    const auto rows = [&](const auto& matrix, int count) {
        if (!expandableTextureProperty(name, {}, false)) {
            return;
        }
        for (int r = 0; r < count; ++r) {
            if (count == 3) {
                property(kRowLabels[r], glm::vec<3, decltype(+matrix[0][0])>(matrix[r][0], matrix[r][1], matrix[r][2]));
            } else {
                property(kRowLabels[r],
                         glm::vec<4, decltype(+matrix[0][0])>(matrix[r][0], matrix[r][1], matrix[r][2], matrix[r][3]));
            }
        }
        ImGui::TreePop();
    };
    const auto box = [&](const auto& b) {
        fmt::format_to(std::back_inserter(formatBuffer), "min: ({}, {}) max: ({}, {})", widen(b.min.x),
                       widen(b.min.y), widen(b.max.x), widen(b.max.y));
        const bool open = expandableTextureProperty(name, formatBuffer, true);
        formatBuffer.clear();
        if (open) {
            using Vec = glm::vec<2, decltype(+b.min.x)>;
            property("min", Vec(b.min.x, b.min.y));
            property("max", Vec(b.max.x, b.max.y));
            ImGui::TreePop();
        }
    };
    const auto text = [&]<class... Args>(fmt::format_string<Args...> format, Args&&... args) {
        fmt::format_to(std::back_inserter(formatBuffer), format, std::forward<Args>(args)...);
        flush(name);
    };
    switch (value.index()) {
    case 0: text("{:.2f}", double(std::get<0>(value))); break;
    case 1: floatVectorProperty(name, std::get<1>(value)); break;
    case 2: property(name, int32_t(std::get<2>(value))); break;
    case 3: textureProperty(name, std::get<3>(value).c_str(), false); break;
    case 4: stringVectorProperty(name, std::get<4>(value)); break;
    case 5: enumRow(formatBuffer, name, int(std::get<5>(value)), kCompressions); break;
    case 6: enumRow(formatBuffer, name, int(std::get<6>(value)), kDeepImageStates); break;
    case 7: enumRow(formatBuffer, name, int(std::get<7>(value)), kEnvmaps); break;
    case 8: enumRow(formatBuffer, name, int(std::get<8>(value)), kLineOrders); break;
    case kExrChannelCountIndex: property(name, int32_t(std::get<kExrChannelCountIndex>(value))); break;
    case 10:
        if (const Imf::Chromaticities& c = std::get<10>(value); expandableTextureProperty(name, {}, false)) {
            property("Red", glm::vec2(c.red.x, c.red.y));
            property("Green", glm::vec2(c.green.x, c.green.y));
            property("Blue", glm::vec2(c.blue.x, c.blue.y));
            property("White", glm::vec2(c.white.x, c.white.y));
            ImGui::TreePop();
        }
        break;
    case 11:
        if (const Imf::KeyCode& k = std::get<11>(value); expandableTextureProperty(name, {}, false)) {
            property("Film Manufacturer", int32_t(k.filmMfcCode()));
            property("Film Type", int32_t(k.filmType()));
            property("Film Roll Prefix", int32_t(k.prefix()));
            property("Count", int32_t(k.count()));
            property("Perforations Offset", int32_t(k.perfOffset()));
            property("Perforations Per Frame", int32_t(k.perfsPerFrame()));
            property("Perforations Per Count", int32_t(k.perfsPerCount()));
            ImGui::TreePop();
        }
        break;
    case 12: text("{}x{}", std::get<12>(value).width, std::get<12>(value).height); break;
    case 13: text("{}/{}", std::get<13>(value).n, std::get<13>(value).d); break;
    case 14:
        if (const Imf::TileDescription& t = std::get<14>(value); expandableTextureProperty(name, {}, false)) {
            property("Tile Width", uint32_t(t.xSize));
            property("Tile Height", uint32_t(t.ySize));
            enumRow(formatBuffer, "Level Mode", int(t.mode), kLevelModes);
            textureProperty("Rounding Mode", t.roundingMode == Imf::ROUND_DOWN ? "Round Down" : "Round Up", false);
            ImGui::TreePop();
        }
        break;
    case 15:
        if (const Imf::TimeCode& t = std::get<15>(value); expandableTextureProperty(name, {}, false)) {
            // Minutes and seconds without leading zeros, as the row is specified.
            fmt::format_to(std::back_inserter(formatBuffer), "{}:{}:{}", t.hours(), t.minutes(), t.seconds());
            flush("Timestamp");
            property("Frame", int32_t(t.frame()));
            ImGui::TreePop();
        }
        break;
    case 16: box(std::get<16>(value)); break;
    case 17: box(std::get<17>(value)); break;
    case 18: rows(std::get<18>(value), 3); break;
    case 19: rows(std::get<19>(value), 3); break;
    case 20: rows(std::get<20>(value), 4); break;
    case 21: rows(std::get<21>(value), 4); break;
    case 22: text("{}, {}", std::get<22>(value).x, std::get<22>(value).y); break;
    case 23: property(name, glm::vec2(std::get<23>(value).x, std::get<23>(value).y)); break;
    case 24: property(name, glm::ivec2(std::get<24>(value).x, std::get<24>(value).y)); break;
    case 25: {
        const Imath::V3d& v = std::get<25>(value);
        property(name, glm::dvec3(v.x, v.y, v.z));
        break;
    }
    case 26: {
        const Imath::V3f& v = std::get<26>(value);
        property(name, glm::vec3(v.x, v.y, v.z));
        break;
    }
    case 27: text("{}, {}, {}", std::get<27>(value).x, std::get<27>(value).y, std::get<27>(value).z); break;
    // 28 to 30 are reserved and never filled; like every other type they
    // have no display value here.
    default: textureProperty(name, "Unknown Type", false); break;
    }
}

void ExrInfoUI::drawChannels(const OpenExrLoader::Part& part) {
    const float indent = 2.0f * ImGui::GetStyle().FramePadding.x;
    for (const OpenExrLoader::View& layer : part.views) {
        const bool named = part.views.size() > 1 && !layer.name.empty();
        if (named) {
            ImGui::SetNextItemOpen(true, ImGuiCond_Once);
            if (!ImGui::TreeNode(layer.name.c_str())) {
                continue;
            }
        }
        for (const OpenExrLoader::LayerChannels& group : layer.channelGroups) {
            for (size_t slot = 0; slot < group.channels.size(); ++slot) {
                if ((group.channelMask & (1u << slot)) == 0) {
                    continue;
                }
                if (!named) {
                    ImGui::Indent(indent);
                }
                const bool clicked =
                    ImGui::Selectable(group.channels[slot].name.c_str(), isSelected(group.textureIndex));
                if (!named) {
                    ImGui::Unindent(indent);
                }
                if (clicked) {
                    selectTexture(group.textureIndex);
                }
            }
        }
        if (named) {
            ImGui::TreePop();
        }
    }
}

void ExrInfoUI::drawPart(size_t index, bool manyParts) {
    const OpenExrLoader::Part& part = parts[index];
    if (manyParts) {
        ImGui::SetNextItemOpen(true, ImGuiCond_Once);
        bool open = false;
        if (part.header.hasName()) {
            open = ImGui::CollapsingHeader(part.header.name().c_str());
        } else {
            fmt::format_to(std::back_inserter(partTitle), "(Part {})", index + 1);
            open = ImGui::CollapsingHeader(partTitle.c_str());
            partTitle.clear();
        }
        if (!open) {
            return;
        }
    }
    if (part.views.empty()) {
        return;
    }
    float* frameHeight = nullptr;
    if (manyParts) {
        frameHeight = &frameHeights_[index];
        const float width = std::max(4.0f, ImGui::GetContentRegionAvail().x);
        ImGui::BeginChild("partframe", ImVec2(width, *frameHeight), true, ImGuiWindowFlags_AlwaysAutoResize);
    }
    if (section("Attributes")) {
        ImGui::Columns(2, "ExrAttributes");
        for (const auto& [name, value] : part.attributes) {
            drawAttribute(name, value);
        }
        ImGui::Columns(1);
    }
    if (section("Channels", ImGuiTreeNodeFlags_DefaultOpen)) {
        drawChannels(part);
    }
    if (manyParts) {
        // The content's height as drawn now, for the frame's height next time.
        const ImGuiWindow* frame = ImGui::GetCurrentWindow();
        *frameHeight = frame->DC.CursorMaxPos.y - frame->DC.CursorStartPos.y + 2.0f * ImGui::GetStyle().WindowPadding.y;
        ImGui::EndChild();
    }
}

void ExrInfoUI::draw() {
    frameHeights_.resize(parts.size(), 0.0f);
    for (size_t i = 0; i < parts.size(); ++i) {
        ImGui::ScopedID id(int(i + 1));
        drawPart(i, parts.size() > 1);
    }
}
