// The user interface's vertices: logical pixels (origin top left, y down) to
// clip space through the frame's 2D projection.
cbuffer Frame
{
    float4x4 screenToClip;
};

struct VertexInput
{
    float2 position : POSITION;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
};

struct PixelInput
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
};

PixelInput vsmain(VertexInput input)
{
    PixelInput output;
    output.position = mul(screenToClip, float4(input.position, 0.0, 1.0));
    output.uv = input.uv;
    output.color = input.color;
    return output;
}
