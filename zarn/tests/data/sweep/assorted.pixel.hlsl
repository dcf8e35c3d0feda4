// Intrinsics and language features seen in shaders of every kind: typedefs,
// function-like macros, out and inout parameters, static const structures,
// half and min16float, ldexp, derivatives, clip, the sampling variants.
#pragma pack_matrix(row_major)

typedef float3 Colour;
#define SQUARE(x) ((x) * (x))

struct Swatch
{
    Colour colour;
    float weight;
};

static const Swatch kSwatches[2] = {
    { float3(1, 0, 0), 0.25 },
    { float3(0, 1, 0), 0.75 },
};

Texture2D gImage : register(t0);
SamplerState gImageSampler : register(s0);
float3x3 gRotation;
half gHalf = 0.5;
min16float gMin;

void split(float value, out float whole, inout float sum)
{
    whole = floor(value);
    sum += frac(value);
}

float4 psmain(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target
{
    uint failures = 0;
    Colour mixed = 0;
    for (int i = 0; i < 2; ++i)
        mixed += kSwatches[i].colour * kSwatches[i].weight;
    failures += all(mixed == float3(0.25, 0.75, 0)) ? 0 : 1;
    failures += SQUARE(3.0) == 9.0 ? 0 : 1;
    float whole, sum = 1;
    split(2.75, whole, sum);
    failures += whole == 2 && sum == 1.75 ? 0 : 1;
    failures += ldexp(1.5, 3.0) == 12.0 ? 0 : 1;
    failures += float(gHalf) + float(gMin) * 0.0 == 0.5 ? 0 : 1;
    failures += lerp(2.0, 4.0, 0.25) == 2.5 && smoothstep(0.0, 1.0, 1.0) == 1.0 ? 0 : 1;
    failures += all(mul(float3(1, 2, 3), float3x3(1, 0, 0, 0, 1, 0, 0, 0, 1)) == float3(1, 2, 3)) ? 0 : 1;
    failures += all(mul(gRotation, float3(1, 2, 3)) == 0) ? 0 : 1;
    failures += abs(ddx(uv.x) * 128.0 - 1.0) < 0.01 && abs(ddy(uv.y) * 96.0 - 1.0) < 0.01 ? 0 : 1;
    clip(uv.x < 0 ? -1 : 1);
    float4 grad = gImage.SampleGrad(gImageSampler, uv, float2(0, 0), float2(0, 0));
    float4 bias = gImage.SampleBias(gImageSampler, uv, 0.5);
    float4 gathered = gImage.GatherGreen(gImageSampler, uv);
    failures += all(grad == bias) && gathered.x == grad.g ? 0 : 1;
    return failures == 0 ? float4(0, 1, 0, 1) : float4(1, 0, float(failures) / 255.0, 1);
}
