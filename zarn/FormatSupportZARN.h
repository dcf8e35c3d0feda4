#pragma once
// Which pixel formats the device can sample for a texture kind, and the
// nearest supported substitute: the format's DXGI equivalent (or the
// translation's fallback), then its successors in the widening chain below,
// until the device supports one. Any thread: only the device is queried.

#include "vandril/render/GpuEnums.h"

#include "pixtype/FormatInfo.h"
#include "platform/d3d11/d3d11.h"

#include <functional>

// Whether the device supports `format` for textures of `type`; the query is
// replaced in tests. Never called with DXGI_FORMAT_UNKNOWN.
using DxgiFormatQuery = std::function<bool(TextureType, DXGI_FORMAT)>;

// CheckFormatSupport's bit for the type's dimension (1D, 2D, cube, 3D); false
// for TextureType::None and values above 7, and when the query fails.
bool deviceSupportsFormat(ID3D11Device* device, TextureType type, DXGI_FORMAT format);

// The format tried after `format`: a wider one of the same kind (R8G8_UNORM →
// R16G16_UNORM → R32G32_FLOAT → ...); DXGI_FORMAT_UNKNOWN when there is none.
DXGI_FORMAT successorFormat(DXGI_FORMAT format);

// Only the exact DXGI equivalent counts; false without one.
bool isFormatSupported(TextureType type, pixtype::Format format, const DxgiFormatQuery& supported);
// The first supported format of the chain as a pixel format; Format(0) when
// the chain ends unsupported or its supported format has no pixel format.
pixtype::Format closestSupportedFormat(TextureType type, pixtype::Format format, const DxgiFormatQuery& supported);
