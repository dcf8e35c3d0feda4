#pragma once
// The one-line bar along the bottom of the display: the coordinates and value
// of the texel under the mouse with a colour swatch (nothing while none is), and the zoom controls
// ("Fit", the zoom-step slider, the zoom percentage). The application owns it,
// registers it and points it at the current document. Main thread.

#include "vandril/app/UI.h"

#include <string>

class Document;
class DocumentTexture;
class DocumentRenderer;

class BottomBarUI : public UI {
public:
    void open() override {}
    void draw() override;

    // "x, y (u, v)", or for a volume "x, y, z (u, v, w)" (z and w 0 while the
    // hovered mip has one slice); reals with six decimals. Empty while no
    // texel is hovered, as are valueText and the swatch.
    static std::string texelText(const DocumentTexture& texture);
    // "R: .. G: .. B: .. A: ..": whole numbers for integer formats (exactly
    // the value read), six decimals otherwise.
    static std::string valueText(const DocumentTexture& texture);
    // The slider's step 0 .. 22 for a zoom position.
    static int zoomSliderValue(const DocumentRenderer* renderer);

    // Null when there is no document; not owned.
    Document* document = nullptr;
    // Measured at the first draw with a texture; 0 until then.
    float texelTextWidth = 0.0f;
    float colorTextWidth = 0.0f;

private:
    void drawTexelReadout(DocumentTexture& texture);
    void drawZoomControls(DocumentRenderer* renderer);
};
