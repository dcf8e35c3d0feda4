#include "fennoth/ui/TextureInfoWindowUI.h"

#include "vandril/image/ImageLoader.h"

TextureInfoWindowUI::TextureInfoWindowUI(Document* document, ImageLoader* loader) {
    basicInfo.document = document;
    if (loader == nullptr) {
        return;
    }
    containerType = int32_t(loader->type());
    basicInfo.containerType = containerType;
}

void TextureInfoWindowUI::draw() { basicInfo.draw(); }
