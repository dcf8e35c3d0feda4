#include "vandril/render/BlockDecoding.h"

#include "hostimg/Converter.h"
#include "vandril/core/Logger.h"
#include "vandril/core/PrintableText.h"
#include "vandril/render/GpuResources.h"
#include "vandril/render/RenderKernel.h"

#include <algorithm>

bool deviceTakesBlocks(const RenderKernel& kernel, TextureType type, const hostimg::TextureView& view) {
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(view.format());
    const hostimg::Extent3D& top = view.mipExtent(0);
    return kernel.isFormatSupported(type, view.format()) && top.width % std::max(info.blockExtent.x, 1u) == 0 &&
           top.height % std::max(info.blockExtent.y, 1u) == 0;
}

pixtype::Format blockDecodingFormat(const RenderKernel& kernel, TextureType type, pixtype::Format format) {
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(format);
    if (info.compression == pixtype::Compression::None || info.decompressedFormat == pixtype::Format::UNDEFINED) {
        return pixtype::Format::UNDEFINED;
    }
    const pixtype::Format rgba = info.decompressedRgbaFormat;
    if (kernel.isFormatSupported(type, info.decompressedFormat)) {
        return info.decompressedFormat;
    }
    if (rgba != pixtype::Format::UNDEFINED && kernel.isFormatSupported(type, rgba)) {
        return rgba;
    }
    // The texels convert from the blocks into any format with a writer; the
    // device's nearest to the decoded format keeps the most of them.
    for (const pixtype::Format wanted : {info.decompressedFormat, rgba}) {
        if (wanted == pixtype::Format::UNDEFINED) {
            continue;
        }
        const pixtype::Format closest = kernel.closestSupportedFormat(type, wanted);
        if (closest != pixtype::Format::UNDEFINED && !pixtype::pixelFormatInfo(closest).isCompressed) {
            return closest;
        }
    }
    // Nothing the device has: decode anyway, and let the device say why it
    // refuses the result.
    return rgba != pixtype::Format::UNDEFINED ? rgba : info.decompressedFormat;
}

hostimg::UniqueTexture decodedBlocks(const hostimg::TextureView& view, pixtype::Format format) {
    if (view.empty() || format == pixtype::Format::UNDEFINED) {
        return {};
    }
    hostimg::TextureParams params = view.storage()->params;
    params.format = format;
    params.alignment = 4;
    hostimg::UniqueTexture decoded(params);
    if (!decoded || hostimg::Converter(view.format(), params.format).convert(view, hostimg::TextureSpan(decoded)) !=
                        hostimg::kConverted) {
        return {};
    }
    return decoded;
}

std::unique_ptr<Texture> createTextureDecodingBlocks(RenderKernel& kernel, TextureType type, const TextureDesc& desc,
                                                     const hostimg::TextureView& view, std::string_view name) {
    const pixtype::Format decodedFormat =
        view.empty() ? pixtype::Format::UNDEFINED : blockDecodingFormat(kernel, type, view.format());
    if (decodedFormat == pixtype::Format::UNDEFINED || deviceTakesBlocks(kernel, type, view)) {
        std::unique_ptr<Texture> created = kernel.createTexture(desc, view);
        if ((created && created->isValid()) || decodedFormat == pixtype::Format::UNDEFINED) {
            return created;
        }
    }
    const hostimg::UniqueTexture decoded = decodedBlocks(view, decodedFormat);
    if (!decoded) {
        return nullptr;
    }
    if (consoleLogger) {
        const hostimg::Extent3D& top = view.mipExtent(0);
        consoleLogger->info("Texture '{}' of {} x {} x {} in pixel format {} is decoded into pixel format {}: "
                            "the graphics device does not take its blocks",
                            printableText(name), top.width, top.height, top.depth, uint32_t(view.format()),
                            uint32_t(decodedFormat));
    }
    return kernel.createTexture(desc, hostimg::TextureView(decoded));
}
