#pragma once
// OpenEXR header attributes as plain display values, for the texture viewer's
// OpenEXR panel: one entry per attribute, without the library's attribute
// classes.

#include <Imath/ImathBox.h>
#include <Imath/ImathMatrix.h>
#include <Imath/ImathVec.h>
#include <OpenEXR/ImfChromaticities.h>
#include <OpenEXR/ImfCompression.h>
#include <OpenEXR/ImfDeepImageState.h>
#include <OpenEXR/ImfEnvmap.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfKeyCode.h>
#include <OpenEXR/ImfLineOrder.h>
#include <OpenEXR/ImfRational.h>
#include <OpenEXR/ImfTileDescription.h>
#include <OpenEXR/ImfTimeCode.h>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

// The size of a preview image; its pixels are not kept.
struct ExrPreviewSize {
    unsigned int width = 0;
    unsigned int height = 0;
    friend bool operator==(const ExrPreviewSize&, const ExrPreviewSize&) = default;
};

// An attribute of a type without a display value ("double", types the library
// does not know): its type name and the bytes it writes for its value.
struct ExrOpaqueAttribute {
    std::string typeName;
    std::string data;
};

// One attribute's value. The index is fixed and read by the viewer:
// 0 float, 1 floatvector, 2 int, 3 string, 4 stringvector, 5 compression,
// 6 deepImageState, 7 envmap, 8 lineOrder, 9 chlist (channel count),
// 10 chromaticities, 11 keycode, 12 preview (size), 13 rational, 14 tiledesc,
// 15 timecode, 16 box2f, 17 box2i, 18 m33d, 19 m33f, 20 m44d, 21 m44f,
// 22 v2d, 23 v2f, 24 v2i, 25 v3d, 26 v3f, 27 v3i, 28-30 reserved (never
// produced), 31 opaque.
using ExrAttributeValue =
    std::variant<float, std::vector<float>, int, std::string, std::vector<std::string>, Imf::Compression,
                 Imf::DeepImageState, Imf::Envmap, Imf::LineOrder, int, Imf::Chromaticities, Imf::KeyCode,
                 ExrPreviewSize, Imf::Rational, Imf::TileDescription, Imf::TimeCode, Imath::Box2f,
                 Imath::Box2i, Imath::M33d, Imath::M33f, Imath::M44d, Imath::M44f, Imath::V2d, Imath::V2f,
                 Imath::V2i, Imath::V3d, Imath::V3f, Imath::V3i, bool, int64_t, uint64_t, ExrOpaqueAttribute>;

inline constexpr size_t kExrChannelCountIndex = 9;
inline constexpr size_t kExrOpaqueIndex = 31;
static_assert(std::variant_size_v<ExrAttributeValue> == kExrOpaqueIndex + 1);

// Every attribute of `header` by name. Type names match without regard to
// case; an attribute whose object is not of the type its name selects is
// kept as opaque. Throws only what the library throws while serialising an
// opaque value, and std::bad_alloc.
std::map<std::string, ExrAttributeValue> readHeaderAttributes(const Imf::Header& header);
