#pragma once
// The direction the texels of a KTX file run in, from its KTXorientation key
// (KTX 1.1 section 5.2, e.g. "S=r,T=u"), and the turn that makes a texture
// read in file order upright: first row at the top, first column at the
// left, first depth slice in front.

#include "hostimg/UniqueTexture.h"
#include "pixtype/FormatInfo.h"

#include <cstdint>
#include <span>
#include <string_view>

struct KtxOrientation {
    bool mirrorColumns = false; // "S=l": the first texel of a row is its rightmost
    bool flipRows = false;      // "T=u": the first row in the file is the bottom one
    bool reverseSlices = false; // "R=o": the first depth slice is the farthest back

    bool upright() const { return !mirrorColumns && !flipRows && !reverseSlices; }
};

// The orientation a key's value states. The value is the text up to its first
// NUL; entries are separated by commas and each is one axis letter, '=' and
// one direction letter. An entry of another form, and an axis that is not
// named, keep the file order ("S=r", "T=d", "R=i"), which is also how files
// without the key are read.
KtxOrientation parseKtxOrientation(std::string_view value);

// Turns every surface of `texture` upright in place: mirrors each row,
// reverses the rows of each depth slice, and reverses the depth slices of
// each surface, as `orientation` asks. Only uncompressed textures can be
// turned: a block-compressed texture gives false and stays as it is.
bool turnUpright(hostimg::UniqueTexture& texture, KtxOrientation orientation);

// A block-compressed texture decoded into the four-channel format its blocks
// decode to (the three-channel one when there is none), same shape; empty
// when the format has no decoder or the decoded texture cannot be made.
hostimg::UniqueTexture decodedForTurning(const hostimg::UniqueTexture& texture);
