#include "platform/d3d11/compiler/IntrinsicNames.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace d3d11gl {

namespace {

// Shader Model 4 and 5, then the wave and quad operations of later models,
// which the HLSL front end knows as well.
constexpr std::array<std::string_view, 159> intrinsics = {
    "AllMemoryBarrier", "AllMemoryBarrierWithGroupSync", "CheckAccessFullyMapped", "D3DCOLORtoUBYTE4",
    "DeviceMemoryBarrier", "DeviceMemoryBarrierWithGroupSync", "EvaluateAttributeAtCentroid",
    "EvaluateAttributeAtSample", "EvaluateAttributeSnapped", "GetRenderTargetSampleCount",
    "GetRenderTargetSamplePosition", "GroupMemoryBarrier", "GroupMemoryBarrierWithGroupSync", "InterlockedAdd",
    "InterlockedAnd", "InterlockedCompareExchange", "InterlockedCompareStore", "InterlockedExchange", "InterlockedMax",
    "InterlockedMin", "InterlockedOr", "InterlockedXor", "Process2DQuadTessFactorsAvg", "Process2DQuadTessFactorsMax",
    "Process2DQuadTessFactorsMin", "ProcessIsolineTessFactors", "ProcessQuadTessFactorsAvg",
    "ProcessQuadTessFactorsMax", "ProcessQuadTessFactorsMin", "ProcessTriTessFactorsAvg", "ProcessTriTessFactorsMax",
    "ProcessTriTessFactorsMin", "abort", "abs", "acos", "all", "any", "asdouble", "asfloat", "asin", "asint", "asuint",
    "atan", "atan2", "ceil", "clamp", "clip", "cos", "cosh", "countbits", "cross", "ddx", "ddx_coarse", "ddx_fine",
    "ddy", "ddy_coarse", "ddy_fine", "degrees", "determinant", "distance", "dot", "dst", "errorf", "exp", "exp2",
    "f16tof32", "f32tof16", "faceforward", "firstbithigh", "firstbitlow", "floor", "fma", "fmod", "frac", "frexp",
    "fwidth", "isfinite", "isinf", "isnan", "ldexp", "length", "lerp", "lit", "log", "log10", "log2", "mad", "max",
    "min", "modf", "msad4", "mul", "noise", "normalize", "pow", "printf", "radians", "rcp", "reflect", "refract",
    "reversebits", "round", "rsqrt", "saturate", "sign", "sin", "sincos", "sinh", "smoothstep", "sqrt", "step", "tan",
    "tanh", "tex1D", "tex1Dbias", "tex1Dgrad", "tex1Dlod", "tex1Dproj", "tex2D", "tex2Dbias", "tex2Dgrad", "tex2Dlod",
    "tex2Dproj", "tex3D", "tex3Dbias", "tex3Dgrad", "tex3Dlod", "tex3Dproj", "texCUBE", "texCUBEbias", "texCUBEgrad",
    "texCUBElod", "texCUBEproj", "transpose", "trunc",
    "QuadReadAcrossDiagonal", "QuadReadAcrossX", "QuadReadAcrossY", "QuadReadLaneAt", "WaveActiveAllEqual",
    "WaveActiveAllTrue", "WaveActiveAnyTrue", "WaveActiveBallot", "WaveActiveBitAnd", "WaveActiveBitOr",
    "WaveActiveBitXor", "WaveActiveCountBits", "WaveActiveMax", "WaveActiveMin", "WaveActiveProduct", "WaveActiveSum",
    "WaveGetLaneCount", "WaveGetLaneIndex", "WaveIsFirstLane", "WavePrefixCountBits", "WavePrefixProduct",
    "WavePrefixSum", "WaveReadLaneAt", "WaveReadLaneFirst",
};

constexpr std::array<std::string_view, 46> methods = {
    "Append", "CalculateLevelOfDetail", "CalculateLevelOfDetailUnclamped", "Consume", "DecrementCounter", "Gather",
    "GatherAlpha", "GatherBlue", "GatherCmp", "GatherCmpAlpha", "GatherCmpBlue", "GatherCmpGreen", "GatherCmpRed",
    "GatherGreen", "GatherRed", "GetDimensions", "GetSamplePosition", "IncrementCounter", "InterlockedAdd",
    "InterlockedAnd", "InterlockedCompareExchange", "InterlockedCompareStore", "InterlockedExchange", "InterlockedMax",
    "InterlockedMin", "InterlockedOr", "InterlockedXor", "Load", "Load2", "Load3", "Load4", "RestartStrip", "Sample",
    "SampleBias", "SampleCmp", "SampleCmpLevelZero", "SampleGrad", "SampleLevel", "Store", "Store2", "Store3", "Store4",
    "WriteSamplerFeedback", "WriteSamplerFeedbackBias", "WriteSamplerFeedbackGrad", "WriteSamplerFeedbackLevel",
};

// The numbers of parameters of each intrinsic function's overloads.
struct Counts {
    std::string_view name;
    std::initializer_list<size_t> counts;
};
const Counts intrinsicCounts[] = {{"AllMemoryBarrier", {0}}, {"AllMemoryBarrierWithGroupSync", {0}},
    {"D3DCOLORtoUBYTE4", {1}}, {"DeviceMemoryBarrier", {0}}, {"DeviceMemoryBarrierWithGroupSync", {0}},
    {"EvaluateAttributeAtCentroid", {1}}, {"EvaluateAttributeAtSample", {2}}, {"EvaluateAttributeSnapped", {2}},
    {"GetRenderTargetSampleCount", {0}}, {"GetRenderTargetSamplePosition", {1}}, {"GroupMemoryBarrier", {0}},
    {"GroupMemoryBarrierWithGroupSync", {0}}, {"InterlockedAdd", {2, 3}}, {"InterlockedAnd", {2, 3}},
    {"InterlockedCompareExchange", {4}}, {"InterlockedCompareStore", {3}}, {"InterlockedExchange", {3}},
    {"InterlockedMax", {2, 3}}, {"InterlockedMin", {2, 3}}, {"InterlockedOr", {2, 3}}, {"InterlockedXor", {2, 3}},
    {"abort", {0}}, {"abs", {1}}, {"acos", {1}}, {"all", {1}}, {"any", {1}}, {"asdouble", {2}}, {"asfloat", {1}},
    {"asin", {1}}, {"asint", {1}}, {"asuint", {1, 3}}, {"atan", {1}}, {"atan2", {2}}, {"ceil", {1}}, {"clamp", {3}},
    {"clip", {1}}, {"cos", {1}}, {"cosh", {1}}, {"countbits", {1}}, {"cross", {2}}, {"ddx", {1}}, {"ddx_coarse", {1}},
    {"ddx_fine", {1}}, {"ddy", {1}}, {"ddy_coarse", {1}}, {"ddy_fine", {1}}, {"degrees", {1}}, {"determinant", {1}},
    {"distance", {2}}, {"dot", {2}}, {"dst", {2}}, {"exp", {1}}, {"exp2", {1}}, {"f16tof32", {1}}, {"f32tof16", {1}},
    {"faceforward", {3}}, {"firstbithigh", {1}}, {"firstbitlow", {1}}, {"floor", {1}}, {"fma", {3}}, {"fmod", {2}},
    {"frac", {1}}, {"frexp", {2}}, {"fwidth", {1}}, {"isfinite", {1}}, {"isinf", {1}}, {"isnan", {1}}, {"ldexp", {2}},
    {"length", {1}}, {"lerp", {3}}, {"lit", {3}}, {"log", {1}}, {"log10", {1}}, {"log2", {1}}, {"mad", {3}},
    {"max", {2}}, {"min", {2}}, {"modf", {2}}, {"msad4", {3}}, {"mul", {2}}, {"noise", {1}}, {"normalize", {1}},
    {"pow", {2}}, {"radians", {1}}, {"rcp", {1}}, {"reflect", {2}}, {"refract", {3}}, {"reversebits", {1}},
    {"round", {1}}, {"rsqrt", {1}}, {"saturate", {1}}, {"sign", {1}}, {"sin", {1}}, {"sincos", {3}}, {"sinh", {1}},
    {"smoothstep", {3}}, {"sqrt", {1}}, {"step", {2}}, {"tan", {1}}, {"tanh", {1}}, {"transpose", {1}}, {"trunc", {1}},
    {"tex1D", {2, 4}}, {"tex1Dbias", {2}}, {"tex1Dgrad", {4}}, {"tex1Dlod", {2}}, {"tex1Dproj", {2}},
    {"tex2D", {2, 4}}, {"tex2Dbias", {2}}, {"tex2Dgrad", {4}}, {"tex2Dlod", {2}}, {"tex2Dproj", {2}},
    {"tex3D", {2, 4}}, {"tex3Dbias", {2}}, {"tex3Dgrad", {4}}, {"tex3Dlod", {2}}, {"tex3Dproj", {2}},
    {"texCUBE", {2, 4}}, {"texCUBEbias", {2}}, {"texCUBEgrad", {4}}, {"texCUBElod", {2}}, {"texCUBEproj", {2}}};

} // namespace

bool intrinsicTakes(std::string_view name, size_t count)
{
    for (const Counts& c : intrinsicCounts)
        if (c.name == name)
            return std::find(c.counts.begin(), c.counts.end(), count) != c.counts.end();
    return true;
}

bool isObjectMethodName(std::string_view name)
{
    return std::find(methods.begin(), methods.end(), name) != methods.end();
}

bool isIntrinsicName(std::string_view name)
{
    return std::find(intrinsics.begin(), intrinsics.end(), name) != intrinsics.end();
}

} // namespace d3d11gl
