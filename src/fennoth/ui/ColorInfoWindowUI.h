#pragma once
// The colour-range panel of the document window: the colour of the texel
// under the mouse, and the selected texture's colour and alpha display ranges
// with drags bounded by the format's value range, fits to the values of the
// surfaces on screen, resets to 0..1 and -1..1, and a warning when those
// surfaces hold NaNs. Shows a spinner while the value ranges are computed.
// Keeps no state: the ranges are read from the renderer and handed back to
// it every frame.
//
// Threads: main thread, inside the ImGui frame.

#include "fennoth/analysis/TextureHistogram.h"
#include "pixtype/FormatInfo.h"
#include "vandril/app/UI.h"

#include <glm/vec2.hpp>

class Document;
class DocumentTexture;

class ColorInfoWindowUI : public UI {
public:
    explicit ColorInfoWindowUI(Document* shown = nullptr) : document(shown) {}

    void open() override {}
    // The "Color" read-out, then drawRanges, inside the current window.
    void draw() override;

    // The "Color" read-out of the texel under the mouse, in the current
    // window; with no texel hovered a line saying so instead of a colour.
    static void drawHoveredColor(const DocumentTexture& texture);
    // Everything below the "Color" read-out.
    static void drawRanges(DocumentTexture& texture);
    // The surfaces the texture's renderer shows. A depth slice beyond the
    // shown mip's depth is clipped to its last slice, as the layout draws it.
    static SurfaceSelection selection(const DocumentTexture& texture);
    // The value range over the shown surfaces: with every mip shown and one
    // depth slice, each mip contributes the slice its quad shows.
    static TextureHistogram::Range shownRange(const DocumentTexture& texture);

    // The drags' bounds: the first component of the format's value range as
    // floats, a value beyond the float range as an infinity of its sign.
    static glm::vec2 dragBounds(pixtype::Format format);

    Document* document;
};
