// Shared by both stages of the include case; saved with a byte-order mark.
#ifndef COMMON_HLSLI
#define COMMON_HLSLI

struct VertexOut
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

float3 toneMap(float3 c)
{
    return c / (1.0 + c);
}

#endif
