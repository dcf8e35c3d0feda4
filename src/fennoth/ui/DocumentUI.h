#pragma once
// The document window of an opened file: its panels, the image area and the
// bottom bar. This stand-in registers like the real window and exposes what
// the document model reads, the image-area hover flag; it draws nothing.

#include "vandril/app/UI.h"

class Document;
class ImageLoader;

class DocumentUI : public UI {
public:
    // Neither is owned; the document owns this window and outlives it.
    DocumentUI(Document& shownDocument, ImageLoader* reader) : document(&shownDocument), loadedImage(reader) {}
    ~DocumentUI() override = default;

    void open() override {}
    void draw() override {}

    Document* document;
    ImageLoader* loadedImage;
    // Whether the mouse is over the image area in this frame; main thread.
    bool imageAreaHovered = false;
};
