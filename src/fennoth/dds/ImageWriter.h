#pragma once
// The base of the viewer's image container writers: one whole CPU texture
// into a binary stream.

#include "hostimg/TextureView.h"

#include <ostream>

class ImageWriter {
public:
    virtual ~ImageWriter() = default;
    // Writes `view` as one container into `out`. False when the container
    // cannot hold the texture (nothing written then) or the stream failed.
    virtual bool write(const hostimg::TextureView& view, std::ostream& out) = 0;
};
