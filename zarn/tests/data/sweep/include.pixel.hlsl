#include "common.hlsli"

float4 psmain(VertexOut input) : SV_Target
{
    return float4(toneMap(float3(0.25, 4.0, 1.5)), 1.0);
}
