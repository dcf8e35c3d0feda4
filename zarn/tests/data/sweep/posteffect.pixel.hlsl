// A five-tap blur of the scene plus a bloom texture, each texture with a
// sampler of its own; weights and offsets in static const arrays.
Texture2D gScene : register(t0);
SamplerState gSceneSampler : register(s0);
Texture2D gBloom : register(t1);
SamplerState gBloomSampler : register(s1);

float gBloomStrength = 0.25;
float2 gTexelSize = float2(1.0 / 128.0, 1.0 / 96.0);

static const float kWeights[5] = { 0.0625, 0.25, 0.375, 0.25, 0.0625 };
static const float2 kOffsets[5] = {
    float2(-2, 0), float2(-1, 0), float2(0, 0), float2(1, 0), float2(2, 0)
};
static const float3x3 kIdentity = { 1, 0, 0, 0, 1, 0, 0, 0, 1 };

float4 psmain(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target
{
    float3 blurred = 0;
    [unroll]
    for (int i = 0; i < 5; ++i)
        blurred += gScene.Sample(gSceneSampler, uv + kOffsets[i] * gTexelSize).rgb * kWeights[i];
    float3 bloom = gBloom.SampleLevel(gBloomSampler, uv, 0).rgb;
    return float4(mul(kIdentity, blurred + bloom * gBloomStrength), 1.0);
}
