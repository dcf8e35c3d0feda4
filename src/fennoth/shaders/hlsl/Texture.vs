// The laid-out surfaces of a document texture: each vertex carries its
// texture coordinate and its (mip, slice, face), passed on unchanged.
// (mip, slice, face) are whole numbers that pick a level, a layer and a
// face: they go to the pixel stage without interpolation, since an
// interpolated 5 can arrive as 4.9999 and pick its neighbour.
cbuffer Frame
{
    float4x4 screenToClip;
};

float3x3 gObjectToScreen;

struct VertexInput
{
    float3 position : POSITION;
    float3 texCoord : TEXCOORD0;
    float3 mipSliceFace : TEXCOORD1;
};

struct PixelInput
{
    float4 position : SV_Position;
    float3 texCoord : TEXCOORD0;
    nointerpolation float3 mipSliceFace : TEXCOORD1;
};

PixelInput vsmain(VertexInput input)
{
    PixelInput output;
    const float3 screen = mul(gObjectToScreen, float3(input.position.xy, 1.0));
    output.position = mul(screenToClip, float4(screen.xy, input.position.z, 1.0));
    output.texCoord = input.texCoord;
    output.mipSliceFace = input.mipSliceFace;
    return output;
}
