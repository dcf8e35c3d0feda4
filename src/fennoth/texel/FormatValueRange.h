#pragma once
// The smallest and largest value a channel of a pixel format can take, in the
// number type its samples have: the bounds of the colour-range panel's
// minimum and maximum drags. It is the range of the sample type, not of the
// stored bits: an 8-bit UINT channel reports 0 to 4294967295.

#include "pixtype/FormatInfo.h"
#include "pixtype/WideSample.h"

// Both samples hold the same alternative, each one value in all four components.
struct FormatValueRange {
    pixtype::WideSample min;
    pixtype::WideSample max;
};

// Any format value, undefined ones included (0 and values above 196 give the
// uint32 range). Any thread.
FormatValueRange formatValueRange(pixtype::Format format);
