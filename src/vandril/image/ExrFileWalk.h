#pragma once
// A walk over an OpenEXR file's structure before the OpenEXR library opens it:
// the header attributes (name, type, size), the chunk offset tables and every
// chunk's declared size, each against the bytes the file holds. The library
// sizes buffers from those declarations while it opens and reads a file, so a
// damaged file of a few kilobytes could otherwise make it ask for gigabytes.

#include "vandril/image/ImageLimits.h"

#include <cstddef>
#include <istream>
#include <optional>

// A declaration the walk found beyond the file's end, and the first part it
// keeps from being read: part 0 for a damaged header or offset table, which
// the library reads for every part when it opens the file; the part of a
// damaged chunk otherwise, so that the parts before it can still be read.
struct ExrFileFault {
    size_t part = 0;
    ImageCheckFailure failure;
};

// Walks the file in `stream` from offset 0 and leaves the stream cleared at
// offset 0. Reports NotEnoughData, saying what was declared and what
// remains, when an attribute, a preview image or string inside one, an offset
// table, an offset or a chunk declares more bytes than the file holds past
// that point, and InvalidData when an attribute's value does not end where
// the attribute does (a fixed-size type of another size, a channel list that
// runs on), since the library reads such values by their layout and would
// take the next attribute from another place. Structure it cannot follow (an unknown compression, a missing
// data window, a name without its terminator within 255 characters) ends the
// walk without a verdict. Offsets before the end of the tables, as an
// unfinished file has them, are entries the library rebuilds from the chunks
// that follow the tables, after it has allocated for the image: the walk
// refuses them (NotEnoughData) unless that many chunks follow the tables,
// each inside the file.
std::optional<ExrFileFault> walkExrFile(std::istream& stream);
