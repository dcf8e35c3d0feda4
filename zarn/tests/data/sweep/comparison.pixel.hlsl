// A shadow lookup through a comparison sampler beside an ordinary sampler of
// the same texture.
Texture2D gShadowMap : register(t0);
SamplerComparisonState gShadowSampler : register(s0);
SamplerState gPointSampler : register(s1);

float4 psmain(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target
{
    float lit = gShadowMap.SampleCmpLevelZero(gShadowSampler, uv, 0.5);
    float4 raw = gShadowMap.Sample(gPointSampler, uv);
    return float4(raw.r, raw.g, min(lit, 0.0) + raw.b, 1);
}
