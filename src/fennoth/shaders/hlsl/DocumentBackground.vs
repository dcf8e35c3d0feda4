// The checkerboard behind a document: the whole document rectangle, or with
// IMAGE_BACKGROUND each laid-out surface, which passes its mip on.
cbuffer Frame
{
    float4x4 screenToClip;
};

float3x3 gObjectToScreen;

struct VertexInput
{
    float3 position : POSITION;
#if defined(IMAGE_BACKGROUND)
    float3 texCoord : TEXCOORD0;
    float3 mipSliceFace : TEXCOORD1;
#else
    float2 texCoord : TEXCOORD0;
#endif
};

struct PixelInput
{
    float4 position : SV_Position;
    float2 texCoord : TEXCOORD0;
    nointerpolation float mip : TEXCOORD1; // a whole level number, not interpolated
};

PixelInput vsmain(VertexInput input)
{
    PixelInput output;
    const float3 screen = mul(gObjectToScreen, float3(input.position.xy, 1.0));
    output.position = mul(screenToClip, float4(screen.xy, input.position.z, 1.0));
    output.texCoord = input.texCoord.xy;
#if defined(IMAGE_BACKGROUND)
    output.mip = input.mipSliceFace.x;
#else
    output.mip = 0.0;
#endif
    return output;
}
