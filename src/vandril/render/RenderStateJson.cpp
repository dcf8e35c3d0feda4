#include "vandril/render/RenderStateJson.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

using nlohmann::json;

namespace {

constexpr std::array<const char*, 2> kCullFaceNames{"front", "back"};
constexpr std::array<const char*, 2> kFrontFaceNames{"cw", "ccw"};
constexpr std::array<const char*, 10> kBlendFactorNames{
    "zero", "one", "src", "srcAlpha", "dst", "dstAlpha", "oneMinusSrc", "oneMinusSrcAlpha", "oneMinusDst",
    "oneMinusDstAlpha"};
constexpr std::array<const char*, 5> kBlendOpNames{"add", "subtract", "reverseSubtract", "min", "max"};
constexpr std::array<const char*, 8> kCompareNames{"less",  "lequal",   "greater", "gequal",
                                                   "equal", "notEqual", "never",   "always"};
constexpr std::array<const char*, 8> kStencilOpNames{"keep",   "zero",      "replace",   "incrSat",
                                                     "decrSat", "invert", "increment", "decrement"};
constexpr std::array<const char*, 6> kMinFilterNames{"nearest",           "linear",
                                                     "mipNearest",        "linear_mipNearest",
                                                     "nearest_mipLinear", "linear_mipLinear"};
constexpr std::array<const char*, 2> kMagFilterNames{"nearest", "linear"};
constexpr std::array<const char*, 2> kWrapModeNames{"clamp", "wrap"};

// The name of an in-range value, else null.
template <typename E, size_t N>
json enumName(E value, const std::array<const char*, N>& names) {
    const size_t index = size_t(value);
    return index < N ? json(names[index]) : json(nullptr);
}

// The member under `key`, or null when absent. A non-object raises the
// library's own error for a keyed lookup (306, "cannot use value() with ...").
const json* member(const json& object, const char* key) {
    if (!object.is_object()) {
        (void)object.value(key, 0);
    }
    auto it = object.find(key);
    return it != object.end() ? &*it : nullptr;
}

bool readBool(const json& object, const char* key, bool fallback) { return object.value(key, fallback); }

// Any JSON number or boolean as a 64-bit integer. Floats are truncated toward
// zero; NaN and floats outside the int64 range give 0, which keeps the
// conversion defined where a plain cast would not be.
int64_t integerOf(const json& number) {
    switch (number.type()) {
    case json::value_t::number_unsigned: return int64_t(number.get<uint64_t>());
    case json::value_t::number_integer: return number.get<int64_t>();
    case json::value_t::boolean: return number.get<bool>() ? 1 : 0;
    case json::value_t::number_float: {
        const double value = std::trunc(number.get<double>());
        // 2^63 is exactly representable; every double below it in magnitude fits.
        constexpr double kLimit = 9223372036854775808.0;
        return std::isfinite(value) && value >= -kLimit && value < kLimit ? int64_t(value) : 0;
    }
    default:
        // Raises "type must be number, but is ..." (302).
        return int64_t(number.get<double>());
    }
}

// Any JSON number or boolean as a float; magnitudes beyond a float's range
// become infinities explicitly, a narrowing the language leaves undefined.
float floatOf(const json& number) {
    double value = 0.0;
    if (number.is_boolean()) {
        value = number.get<bool>() ? 1.0 : 0.0;
    } else {
        value = number.get<double>(); // raises 302 for a non-number
    }
    constexpr double kMax = double(std::numeric_limits<float>::max());
    if (std::isfinite(value) && std::abs(value) > kMax) {
        return std::copysign(std::numeric_limits<float>::infinity(), float(value > 0 ? 1 : -1));
    }
    return float(value);
}

// Low bits of the number, as an unsigned or signed integer field keeps them.
template <typename T>
T readInteger(const json& object, const char* key, T fallback) {
    const json* found = member(object, key);
    return found != nullptr ? T(uint64_t(integerOf(*found))) : fallback;
}

float readFloat(const json& object, const char* key, float fallback) {
    const json* found = member(object, key);
    return found != nullptr ? floatOf(*found) : fallback;
}

// Exact name match; a missing key, a non-string and an unknown name all give
// the fallback, which is also every key's default.
template <typename E, size_t N>
E readEnum(const json& object, const char* key, const std::array<const char*, N>& names, E fallback) {
    const json* found = member(object, key);
    if (found != nullptr && found->is_string()) {
        const std::string& text = found->get_ref<const std::string&>();
        for (size_t i = 0; i < N; ++i) {
            if (text == names[i]) {
                return E(i);
            }
        }
    }
    return fallback;
}

StencilFaceDesc readStencilFace(const json& object, const char* key) {
    StencilFaceDesc face;
    if (const json* found = member(object, key)) {
        from_json(*found, face);
    }
    return face;
}

} // namespace

void to_json(json& json, CullFace value) { json = enumName(value, kCullFaceNames); }
void to_json(json& json, FrontFace value) { json = enumName(value, kFrontFaceNames); }
void to_json(json& json, BlendFactor value) { json = enumName(value, kBlendFactorNames); }
void to_json(json& json, BlendOp value) { json = enumName(value, kBlendOpNames); }
void to_json(json& json, CompareFunction value) { json = enumName(value, kCompareNames); }
void to_json(json& json, StencilOp value) { json = enumName(value, kStencilOpNames); }

void to_json(json& json, MinFilter value) {
    json = size_t(value) < kMinFilterNames.size() ? kMinFilterNames[size_t(value)] : "linear_mipLinear";
}
void to_json(json& json, MagFilter value) { json = value == MagFilter::Nearest ? "nearest" : "linear"; }
void to_json(json& json, WrapMode value) { json = value == WrapMode::Wrap ? "wrap" : "clamp"; }

void to_json(json& json, const RasterStateDesc& desc) {
    nlohmann::json object = nlohmann::json::object();
    object["cullEnabled"] = desc.cullEnabled;
    object["cullFace"] = desc.cullFace;
    object["frontFace"] = desc.frontFace;
    object["depthBias"] = desc.depthBias;
    object["depthBiasClamp"] = double(desc.depthBiasClamp);
    object["slopeScaledDepthBias"] = double(desc.slopeScaledDepthBias);
    object["depthClipEnabled"] = desc.depthClipEnabled;
    object["wireframe"] = desc.wireframe;
    json = std::move(object);
}

void to_json(json& json, const BlendTargetDesc& desc) {
    nlohmann::json object = nlohmann::json::object();
    object["blendEnabled"] = desc.blendEnabled;
    object["srcFactorColor"] = desc.srcFactorColor;
    object["dstFactorColor"] = desc.dstFactorColor;
    object["srcFactorAlpha"] = desc.srcFactorAlpha;
    object["dstFactorAlpha"] = desc.dstFactorAlpha;
    object["colorOp"] = desc.colorOp;
    object["alphaOp"] = desc.alphaOp;
    json = std::move(object);
}

void to_json(json& json, const StencilFaceDesc& desc) {
    nlohmann::json object = nlohmann::json::object();
    object["fail"] = desc.fail;
    object["depthFail"] = desc.depthFail;
    object["pass"] = desc.pass;
    object["function"] = desc.function;
    json = std::move(object);
}

void to_json(json& json, const DepthStencilStateDesc& desc) {
    nlohmann::json object = nlohmann::json::object();
    object["depthEnabled"] = desc.depthEnabled;
    object["depthWriteEnabled"] = desc.depthWriteEnabled;
    object["depthFunc"] = desc.depthFunc;
    object["stencilEnabled"] = desc.stencilEnabled;
    object["stencilReadMask"] = desc.stencilReadMask;
    object["stencilWriteMask"] = desc.stencilWriteMask;
    object["stencilFrontFace"] = desc.stencilFrontFace;
    object["stencilBackFace"] = desc.stencilBackFace;
    json = std::move(object);
}

void to_json(json& json, const SamplerDesc& desc) {
    json["magFilter"] = desc.magFilter;
    json["minFilter"] = desc.minFilter;
    json["minLod"] = double(desc.minLod);
    json["maxLod"] = double(desc.maxLod);
    json["maxAnisotropy"] = desc.maxAnisotropy;
    json["wrapU"] = desc.wrapU;
    json["wrapV"] = desc.wrapV;
    json["wrapW"] = desc.wrapW;
}

void from_json(const json& json, RasterStateDesc& desc) {
    desc.cullEnabled = readBool(json, "cullEnabled", true);
    desc.cullFace = readEnum(json, "cullFace", kCullFaceNames, CullFace::Back);
    desc.frontFace = readEnum(json, "frontFace", kFrontFaceNames, FrontFace::CounterClockwise);
    desc.depthBias = readInteger<int32_t>(json, "depthBias", 0);
    desc.depthBiasClamp = readFloat(json, "depthBiasClamp", 0.0f);
    desc.slopeScaledDepthBias = readFloat(json, "slopeScaledDepthBias", 0.0f);
    desc.depthClipEnabled = readBool(json, "depthClipEnabled", true);
    desc.wireframe = readBool(json, "wireframe", false);
}

void from_json(const json& json, BlendTargetDesc& desc) {
    desc.blendEnabled = readBool(json, "blendEnabled", false);
    desc.srcFactorColor = readEnum(json, "srcFactorColor", kBlendFactorNames, BlendFactor::One);
    desc.dstFactorColor = readEnum(json, "dstFactorColor", kBlendFactorNames, BlendFactor::One);
    desc.srcFactorAlpha = readEnum(json, "srcFactorAlpha", kBlendFactorNames, BlendFactor::One);
    desc.dstFactorAlpha = readEnum(json, "dstFactorAlpha", kBlendFactorNames, BlendFactor::One);
    desc.colorOp = readEnum(json, "colorOp", kBlendOpNames, BlendOp::Add);
    desc.alphaOp = readEnum(json, "alphaOp", kBlendOpNames, BlendOp::Add);
}

void from_json(const json& json, StencilFaceDesc& desc) {
    desc.fail = readEnum(json, "fail", kStencilOpNames, StencilOp::Keep);
    desc.depthFail = readEnum(json, "depthFail", kStencilOpNames, StencilOp::Keep);
    desc.pass = readEnum(json, "pass", kStencilOpNames, StencilOp::Keep);
    desc.function = readEnum(json, "function", kCompareNames, CompareFunction::Always);
}

void from_json(const json& json, DepthStencilStateDesc& desc) {
    desc.depthEnabled = readBool(json, "depthEnabled", true);
    desc.depthWriteEnabled = readBool(json, "depthWriteEnabled", true);
    desc.depthFunc = readEnum(json, "depthFunc", kCompareNames, CompareFunction::LessEqual);
    desc.stencilEnabled = readBool(json, "stencilEnabled", false);
    desc.stencilReadMask = readInteger<uint8_t>(json, "stencilReadMask", 0);
    desc.stencilWriteMask = readInteger<uint8_t>(json, "stencilWriteMask", 0);
    desc.stencilFrontFace = readStencilFace(json, "stencilFrontFace");
    desc.stencilBackFace = readStencilFace(json, "stencilBackFace");
}

void from_json(const json& json, SamplerDesc& desc) {
    desc.magFilter = readEnum(json, "magFilter", kMagFilterNames, MagFilter::Linear);
    desc.minFilter = readEnum(json, "minFilter", kMinFilterNames, MinFilter::LinearMipLinear);
    desc.minLod = readFloat(json, "minLod", 0.0f);
    desc.maxLod = readFloat(json, "maxLod", 1000.0f);
    desc.maxAnisotropy = readInteger<uint8_t>(json, "maxAnisotropy", desc.maxAnisotropy);
    desc.wrapU = readEnum(json, "wrapU", kWrapModeNames, WrapMode::Clamp);
    desc.wrapV = readEnum(json, "wrapV", kWrapModeNames, WrapMode::Clamp);
    desc.wrapW = readEnum(json, "wrapW", kWrapModeNames, WrapMode::Clamp);
}
