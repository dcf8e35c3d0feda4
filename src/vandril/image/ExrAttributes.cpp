#include "vandril/image/ExrAttributes.h"

#include "vandril/core/Text.h"
#include "vandril/image/ExrStreams.h"

#include <OpenEXR/ImfBoxAttribute.h>
#include <OpenEXR/ImfChannelListAttribute.h>
#include <OpenEXR/ImfChromaticitiesAttribute.h>
#include <OpenEXR/ImfCompressionAttribute.h>
#include <OpenEXR/ImfDeepImageStateAttribute.h>
#include <OpenEXR/ImfEnvmapAttribute.h>
#include <OpenEXR/ImfFloatAttribute.h>
#include <OpenEXR/ImfFloatVectorAttribute.h>
#include <OpenEXR/ImfIntAttribute.h>
#include <OpenEXR/ImfKeyCodeAttribute.h>
#include <OpenEXR/ImfLineOrderAttribute.h>
#include <OpenEXR/ImfMatrixAttribute.h>
#include <OpenEXR/ImfPreviewImageAttribute.h>
#include <OpenEXR/ImfRationalAttribute.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfStringVectorAttribute.h>
#include <OpenEXR/ImfTileDescriptionAttribute.h>
#include <OpenEXR/ImfTimeCodeAttribute.h>
#include <OpenEXR/ImfVecAttribute.h>
#include <OpenEXR/ImfVersion.h>
#include <optional>
#include <string_view>

namespace {

using Value = std::optional<ExrAttributeValue>;

// The value of a typed attribute at the variant index I, or nothing when the
// attribute is of another class (an opaque attribute whose type name differs
// from a known one only in case).
template <size_t I, class T> Value typed(const Imf::Attribute& attribute) {
    if (const auto* a = dynamic_cast<const Imf::TypedAttribute<T>*>(&attribute)) {
        return ExrAttributeValue(std::in_place_index<I>, a->value());
    }
    return std::nullopt;
}

// The channel count and the preview size are taken from the attribute being
// converted, so that a second attribute of these types, or a file whose
// standard attribute has another type, still converts.
Value channelCount(const Imf::Attribute& attribute) {
    if (const auto* a = dynamic_cast<const Imf::ChannelListAttribute*>(&attribute)) {
        int count = 0;
        for (auto it = a->value().begin(); it != a->value().end(); ++it) {
            ++count;
        }
        return ExrAttributeValue(std::in_place_index<9>, count);
    }
    return std::nullopt;
}

Value previewSize(const Imf::Attribute& attribute) {
    if (const auto* a = dynamic_cast<const Imf::PreviewImageAttribute*>(&attribute)) {
        return ExrAttributeValue(std::in_place_index<12>,
                                 ExrPreviewSize{a->value().width(), a->value().height()});
    }
    return std::nullopt;
}

struct Converter {
    std::string_view typeName;
    Value (*convert)(const Imf::Attribute&);
};

// In variant order; the first equal type name decides.
const Converter kConverters[] = {
    {"float", typed<0, float>},
    {"floatvector", typed<1, std::vector<float>>},
    {"int", typed<2, int>},
    {"string", typed<3, std::string>},
    {"stringvector", typed<4, std::vector<std::string>>},
    {"compression", typed<5, Imf::Compression>},
    {"deepImageState", typed<6, Imf::DeepImageState>},
    {"envmap", typed<7, Imf::Envmap>},
    {"lineOrder", typed<8, Imf::LineOrder>},
    {"chlist", channelCount},
    {"chromaticities", typed<10, Imf::Chromaticities>},
    {"keycode", typed<11, Imf::KeyCode>},
    {"preview", previewSize},
    {"rational", typed<13, Imf::Rational>},
    {"tiledesc", typed<14, Imf::TileDescription>},
    {"timecode", typed<15, Imf::TimeCode>},
    {"box2f", typed<16, Imath::Box2f>},
    {"box2i", typed<17, Imath::Box2i>},
    {"m33d", typed<18, Imath::M33d>},
    {"m33f", typed<19, Imath::M33f>},
    {"m44d", typed<20, Imath::M44d>},
    {"m44f", typed<21, Imath::M44f>},
    {"v2d", typed<22, Imath::V2d>},
    {"v2f", typed<23, Imath::V2f>},
    {"v2i", typed<24, Imath::V2i>},
    {"v3d", typed<25, Imath::V3d>},
    {"v3f", typed<26, Imath::V3f>},
    {"v3i", typed<27, Imath::V3i>},
};
static_assert(std::size(kConverters) == 28, "one converter per display alternative");

// The file-format version that attribute writers are given: the low byte of
// the header's "version" attribute, else the version every OpenEXR 2 and 3
// file carries, which all the library's writers accept.
int attributeVersion(const Imf::Header& header) {
    return header.hasVersion() ? (header.version() & 0xff) : Imf::EXR_VERSION;
}

ExrAttributeValue opaqueValue(const Imf::Attribute& attribute, int version) {
    StdStringStream bytes;
    attribute.writeValueTo(bytes, version);
    return ExrAttributeValue(std::in_place_index<kExrOpaqueIndex>,
                             ExrOpaqueAttribute{attribute.typeName(), bytes.str()});
}

ExrAttributeValue convert(const Imf::Attribute& attribute, int version) {
    const CaseInsensitiveStringView typeName(std::string_view(attribute.typeName()));
    for (const Converter& converter : kConverters) {
        if (typeName.compare(CaseInsensitiveStringView(converter.typeName)) == 0) {
            if (Value value = converter.convert(attribute)) {
                return std::move(*value);
            }
            break;
        }
    }
    return opaqueValue(attribute, version);
}

} // namespace

std::map<std::string, ExrAttributeValue> readHeaderAttributes(const Imf::Header& header) {
    const int version = attributeVersion(header);
    std::map<std::string, ExrAttributeValue> values;
    for (auto it = header.begin(); it != header.end(); ++it) {
        values.emplace(it.name(), convert(it.attribute(), version));
    }
    return values;
}
