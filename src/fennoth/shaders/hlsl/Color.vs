// Solid-colour geometry: document units to screen through the view's
// transform, then to clip space through the frame's projection.
cbuffer Frame
{
    float4x4 screenToClip;
};

float3x3 gObjectToScreen;

struct VertexInput
{
    float3 position : POSITION;
};

struct PixelInput
{
    float4 position : SV_Position;
};

PixelInput vsmain(VertexInput input)
{
    PixelInput output;
    const float3 screen = mul(gObjectToScreen, float3(input.position.xy, 1.0));
    output.position = mul(screenToClip, float4(screen.xy, input.position.z, 1.0));
    return output;
}
