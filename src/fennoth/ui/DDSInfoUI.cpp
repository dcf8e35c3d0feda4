#include "fennoth/ui/DDSInfoUI.h"

#include "vandril/image/DxgiFormat.h"

#include <imgui.h>

namespace {

using FlagName = DDSInfoUI::FlagName;

constexpr FlagName kHeaderFlags[] = {
    {0x1, "DDSD_CAPS"},          {0x2, "DDSD_HEIGHT"},         {0x4, "DDSD_WIDTH"},
    {0x8, "DDSD_PITCH"},         {0x1000, "DDSD_PIXELFORMAT"}, {0x20000, "DDSD_MIPMAPCOUNT"},
    {0x80000, "DDSD_LINEARSIZE"}, {0x800000, "DDSD_DEPTH"},
};
constexpr FlagName kPixelFormatFlags[] = {
    {0x2, "DDPF_ALPHA"},      {0x1, "DDPF_ALPHAPIXELS"},         {0x4, "DDPF_FOURCC"}, {0x40, "DDPF_RGB"},
    {0x20000, "DDPF_LUMINANCE"}, {0x20001, "DDPF_LUMINANCE_ALPHA"}, {0x41, "DDPF_RGBA"}, {0x80000, "DDPF_BUMPDUDV"},
};
constexpr FlagName kCaps[] = {
    {0x8, "DDSCAPS_COMPLEX"}, {0x400000, "DDSCAPS_MIPMAP"}, {0x1000, "DDSCAPS_TEXTURE"},
};
constexpr FlagName kCaps2[] = {
    {0x200, "DDSCAPS2_CUBEMAP"},           {0x400, "DDSCAPS2_CUBEMAP_POSITIVEX"},
    {0x800, "DDSCAPS2_CUBEMAP_NEGATIVEX"}, {0x1000, "DDSCAPS2_CUBEMAP_POSITIVEY"},
    {0x2000, "DDSCAPS2_CUBEMAP_NEGATIVEY"}, {0x4000, "DDSCAPS2_CUBEMAP_POSITIVEZ"},
    {0x8000, "DDSCAPS2_CUBEMAP_NEGATIVEZ"}, {0x200000, "DDSCAPS2_VOLUME"},
};
constexpr FlagName kMiscFlag[] = {{0x4, "D3D11_RESOURCE_MISC_TEXTURECUBE"}};
constexpr FlagName kAlphaModes[] = {
    {0, "DDS_ALPHA_MODE_UNKNOWN"}, {1, "DDS_ALPHA_MODE_STRAIGHT"}, {2, "DDS_ALPHA_MODE_PREMULTIPLIED"},
    {3, "DDS_ALPHA_MODE_OPAQUE"},  {4, "DDS_ALPHA_MODE_CUSTOM"},
};

const char* resourceDimensionName(uint32_t value) {
    switch (value) {
    case 1: return "D3D10_RESROUCE_DIMENSION_BUFFER";
    case 2: return "D3D10_RESOURCE_DIMENSION_TEXTURE1D";
    case 3: return "D3D10_RESOURCE_DIMENSION_TEXTURE2D";
    case 4: return "D3D10_RESOURCE_DIMENSION_TEXTURE3D";
    default: return "D3D10_RESOURCE_DIMENSION_UNKNOWN";
    }
}

} // namespace

void DDSInfoUI::flagRow(const char* label, uint32_t flags, std::span<const FlagName> names, bool equality) {
    if (flags == 0) {
        hexProperty(label, 0);
        return;
    }
    if (!hexExpandableProperty(label, flags)) {
        return;
    }
    ImGui::Separator();
    for (const FlagName& entry : names) {
        if (equality ? flags == entry.value : (flags & entry.value) != 0) {
            hexProperty(entry.name, entry.value);
        }
    }
    ImGui::Separator();
    ImGui::TreePop();
}

std::string DDSInfoUI::fourCCText(uint32_t fourCC) {
    if (fourCC < 200) {
        return d3dFormatName(fourCC);
    }
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = char((fourCC >> (8 * i)) & 0xFF);
        if (c == 0) {
            break;
        }
        text += c;
    }
    return text;
}

void DDSInfoUI::drawPixelFormat() {
    if (!expandableTextureProperty("PixelFormat", {}, false)) {
        return;
    }
    const DdsLoader::PixelFormat& pf = header.pixelFormat;
    ImGui::Separator();
    property("Size", pf.size);
    flagRow("Flags", pf.flags, kPixelFormatFlags, true);
    textureProperty("FourCC", fourCCText(pf.fourCC).c_str(), false);
    property("RGBBitCount", pf.rgbBitCount);
    hexProperty("RBitMask", pf.rBitMask);
    hexProperty("GBitMask", pf.gBitMask);
    hexProperty("BBitMask", pf.bBitMask);
    hexProperty("ABitMask", pf.aBitMask);
    ImGui::Separator();
    ImGui::TreePop();
}

void DDSInfoUI::draw() {
    if (section("DDS Header")) {
        ImGui::Columns(2, "DDSHeader");
        ImGui::Separator();
        property("Size", header.size);
        flagRow("Flags", header.flags, kHeaderFlags, false);
        property("Height", header.height);
        property("Width", header.width);
        property("Pitch", header.pitchOrLinearSize);
        property("Depth", header.depth);
        property("MipMapCount", header.mipMapCount);
        if (expandableTextureProperty("Reserved1", {}, false)) {
            ImGui::Separator();
            const char* labels[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
            for (int i = 0; i < 11; ++i) {
                hexProperty(labels[i], header.reserved1[i]);
            }
            ImGui::Separator();
            ImGui::TreePop();
        }
        drawPixelFormat();
        flagRow("Caps", header.caps, kCaps, false);
        flagRow("Caps2", header.caps2, kCaps2, false);
        hexProperty("Caps3", header.caps3);
        hexProperty("Caps4", header.caps4);
        hexProperty("Reserved2", header.reserved2);
        ImGui::Columns(1);
        ImGui::Separator();
    }
    if (section("DDS Header10")) {
        ImGui::Columns(2, "DDSHeader10");
        ImGui::Separator();
        textureProperty("dxgiFormat", std::string(dxgiFormatName(dx10Header.dxgiFormat)).c_str(), true);
        textureProperty("resourceDimension", resourceDimensionName(dx10Header.resourceDimension), true);
        flagRow("miscFlag", dx10Header.miscFlag, kMiscFlag, false);
        property("arraySize", dx10Header.arraySize);
        flagRow("miscFlags2", dx10Header.miscFlags2, kAlphaModes, true);
        ImGui::Columns(1);
    }
}
