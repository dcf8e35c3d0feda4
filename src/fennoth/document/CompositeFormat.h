#pragma once
// The pixel format of a composed texture: the first plain (neither packed nor
// compressed) format with exactly the requested channels, sRGB flag and data
// type (NewFileParams::dataType); R8G8B8A8 sRGB when no format matches.

#include "pixtype/FormatInfo.h"

#include <cstdint>

pixtype::Format chooseCompositeFormat(uint8_t channelMask, int32_t dataType, uint8_t sRGB);
