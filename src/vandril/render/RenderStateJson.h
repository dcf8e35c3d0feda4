#pragma once
// The JSON form of raster, blend-target, depth-stencil and sampler
// descriptions, through nlohmann-json's conversion hooks. The playground's
// workspace file stores each scene object's states and each sampler this way.
//
// Writing: one object per record. Booleans are JSON booleans, enumerations
// their names ("back", "srcAlpha", "lequal", ...), floats numbers, depthBias
// a signed integer, the stencil masks and maxAnisotropy unsigned integers, the
// stencil faces nested objects. An enumeration value out of range is written
// as null ("linear_mipLinear", "linear" and "clamp" for the filters and wrap
// modes). RasterStateDesc's scissorEnabled and multisampleEnabled have no key.
//
// Reading: every key is optional and takes its default when missing (the
// defaults of a new record, except that a missing "dstFactorColor" reads as
// one, a missing "minLod" as 0, and a missing "maxAnisotropy" keeps what the
// record held). Enumeration names compare exactly (case-sensitive); an unknown
// name or a non-string falls back to the key's default without an error.
// Errors are the JSON library's type errors, raised when met: a non-object
// raises 306 ("cannot use value() with array"), a boolean key holding
// another type and a number key holding a non-number (booleans count as 0 and
// 1) raise 302. Fields are read in declaration order, so an error leaves the
// fields before it assigned and the rest unchanged. Numbers are converted
// without undefined behaviour: integer fields keep the low bits of the number
// (a float truncated toward zero first; NaN and floats beyond 64 bits give
// 0), and doubles beyond a float's range become infinities.

#include "vandril/render/GpuEnums.h"
#include "vandril/render/StateDescs.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::json& json, CullFace value);
void to_json(nlohmann::json& json, FrontFace value);
void to_json(nlohmann::json& json, BlendFactor value);
void to_json(nlohmann::json& json, BlendOp value);
void to_json(nlohmann::json& json, CompareFunction value);
void to_json(nlohmann::json& json, StencilOp value);
void to_json(nlohmann::json& json, MinFilter value);
void to_json(nlohmann::json& json, MagFilter value);
void to_json(nlohmann::json& json, WrapMode value);

// These replace `json` with a new object.
void to_json(nlohmann::json& json, const RasterStateDesc& desc);
void to_json(nlohmann::json& json, const BlendTargetDesc& desc);
void to_json(nlohmann::json& json, const StencilFaceDesc& desc);
void to_json(nlohmann::json& json, const DepthStencilStateDesc& desc);
// Assigns its keys into `json` (a null value becomes an object; another kind
// raises the library's type error 305).
void to_json(nlohmann::json& json, const SamplerDesc& desc);

void from_json(const nlohmann::json& json, RasterStateDesc& desc);
void from_json(const nlohmann::json& json, BlendTargetDesc& desc);
// A face read on its own falls back to keep, keep, keep, always.
void from_json(const nlohmann::json& json, StencilFaceDesc& desc);
void from_json(const nlohmann::json& json, DepthStencilStateDesc& desc);
void from_json(const nlohmann::json& json, SamplerDesc& desc);
