#pragma once
// One laid-out surface of a document texture: where it sits in document space
// (texels at 100 %, origin at the document centre, y down) and which surface
// it shows. The renderer draws the quads; the hover test maps the mouse into
// them.

#include <cstdint>

struct DocumentQuad {
    float top = 0.0f;
    float left = 0.0f;
    float bottom = 0.0f;
    float right = 0.0f;
    // Extent of the mip level shown. When a single mip is shown the rectangle
    // has mip 0's size, so this can be smaller than the rectangle.
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint32_t mip = 0;
    // Array layer, or the depth slice of a volume.
    uint32_t slice = 0;
    uint32_t face = 0;
    // Volumes only: the slice's position through the mip's depth, 0 to 1.
    float depthCoordinate = 0.0f;
};
