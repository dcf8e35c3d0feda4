// An array texture read at its second slice, a cube map, a sampler shared
// by both, Load and GetDimensions.
Texture2DArray gLayers : register(t0);
TextureCube gSky : register(t1);
SamplerState gLinear : register(s0);

float4 psmain(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target
{
    uint width, height, slices;
    gLayers.GetDimensions(width, height, slices);
    float4 layer = gLayers.Sample(gLinear, float3(uv, slices - 1));
    float4 loaded = gLayers.Load(int4(0, 0, 1, 0));
    float4 sky = gSky.Sample(gLinear, normalize(float3(uv * 2 - 1, 1)));
    bool ok = slices == 2 && all(layer == loaded);
    return ok ? float4(layer.r, sky.g, layer.b, 1) : float4(1, 0, 0, 1);
}
