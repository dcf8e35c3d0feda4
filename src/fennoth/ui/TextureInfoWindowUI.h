#pragma once
// The information panel of the document window: the basic panel and, for
// containers that have one, the panel of the container's header (DDS, KTX,
// OpenEXR). Built with
// its document on the thread that builds the document (copies taken there,
// no ImGui state touched); drawn by the document window into its left panel.

#include "fennoth/ui/BasicInfoUI.h"
#include "fennoth/ui/DDSInfoUI.h"
#include "fennoth/ui/ExrInfoUI.h"
#include "fennoth/ui/KTXInfoUI.h"
#include "vandril/app/UI.h"

#include <atomic>
#include <cstdint>

class Document;
class ImageLoader;

class TextureInfoWindowUI : public UI {
public:
    // The loader (which may be null) stays owned by the document.
    TextureInfoWindowUI(Document* document, ImageLoader* loader);

    void open() override {}
    void draw() override;

    // The container's ImageFileType; 9 until set.
    int32_t containerType = 9;
    BasicInfoUI basicInfo;
    DDSInfoUI ddsInfo;
    KTXInfoUI ktxInfo;
    ExrInfoUI exrInfo;

    // Set by the test build's viewer before any document opens: the header
    // sections that start closed are opened once. The shipped program never
    // sets it.
    static std::atomic<bool> openSectionsAtStart;
};
