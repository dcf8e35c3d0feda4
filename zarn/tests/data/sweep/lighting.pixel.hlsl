// Directional and point lights from arrays of structures, a material buffer
// and an albedo texture; with no lights set, the sky term alone lights it.
struct DirectionalLight
{
    float3 direction;
    float intensity;
    float3 colour;
};

struct PointLight
{
    float3 position;
    float range;
    float4 colour;
};

cbuffer Lights : register(b2)
{
    DirectionalLight gSun[2];
    PointLight gPoints[4];
    uint gSunCount;
    uint gPointCount;
    float3 gAmbient;
};

cbuffer Material : register(b3)
{
    float4 gTint;
    float gRoughness;
    float3 gEmissive;
    bool gUseTint;
};

Texture2D gAlbedo : register(t0);
SamplerState gAlbedoSampler : register(s0);

static const float3 kSky = float3(0.5, 0.5, 0.5);

struct VertexOut
{
    float4 position : SV_Position;
    float3 worldPosition : POSITION1;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
};

float3 shadeSun(DirectionalLight light, float3 n)
{
    return light.colour * light.intensity * saturate(dot(n, -light.direction));
}

float3 shadePoint(PointLight light, float3 p, float3 n)
{
    float3 toLight = light.position - p;
    float d = length(toLight);
    float falloff = saturate(1.0 - d / max(light.range, 0.0001));
    return light.colour.rgb * falloff * saturate(dot(n, toLight / max(d, 0.0001)));
}

float4 psmain(VertexOut input) : SV_Target
{
    float3 albedo = gAlbedo.Sample(gAlbedoSampler, input.uv).rgb;
    if (gUseTint)
        albedo *= gTint.rgb;
    float3 n = normalize(input.normal);
    float3 light = kSky + gAmbient;
    for (uint i = 0; i < gSunCount; ++i)
        light += shadeSun(gSun[i], n);
    for (uint j = 0; j < gPointCount; ++j)
        light += shadePoint(gPoints[j], input.worldPosition, n);
    return float4(albedo * light + gEmissive * (1.0 - gRoughness), 1.0);
}
