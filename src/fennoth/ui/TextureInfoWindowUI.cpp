#include "fennoth/ui/TextureInfoWindowUI.h"

#include "vandril/image/DdsLoader.h"
#include "vandril/image/ExrLoader.h"
#include "vandril/image/ImageLoader.h"
#include "vandril/image/KtxLoader.h"

std::atomic<bool> TextureInfoWindowUI::openSectionsAtStart{false};

TextureInfoWindowUI::TextureInfoWindowUI(Document* document, ImageLoader* loader) {
    basicInfo.document = document;
    const bool open = openSectionsAtStart.load(std::memory_order_relaxed);
    ddsInfo.openSections = open;
    ktxInfo.openSections = open;
    exrInfo.openSections = open;
    if (loader == nullptr) {
        return;
    }
    containerType = int32_t(loader->type());
    basicInfo.containerType = containerType;
    if (auto* dds = dynamic_cast<const DdsLoader*>(loader); dds != nullptr) {
        ddsInfo.document = document;
        ddsInfo.header = dds->header;
        ddsInfo.dx10Header = dds->dx10Header;
    }
    if (auto* ktx = dynamic_cast<const KtxLoader*>(loader); ktx != nullptr) {
        ktxInfo.document = document;
        ktxInfo.setHeader(ktx->identifier, ktx->header, ktx->keyValuePairs);
    }
    if (auto* exr = dynamic_cast<const OpenExrLoader*>(loader); exr != nullptr) {
        exrInfo.document = document;
        exrInfo.setParts(exr->parts);
    }
}

void TextureInfoWindowUI::draw() {
    basicInfo.draw();
    if (containerType == int32_t(ImageFileType::Dds)) {
        ddsInfo.draw();
    } else if (containerType == int32_t(ImageFileType::Ktx)) {
        ktxInfo.draw();
    } else if (containerType == int32_t(ImageFileType::OpenExr)) {
        exrInfo.draw();
    }
}
