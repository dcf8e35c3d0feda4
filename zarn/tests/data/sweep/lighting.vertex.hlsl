// Object and camera transforms in two buffers, a normal transformed by the
// upper 3x3 of the world matrix.
cbuffer PerObject : register(b0)
{
    float4x4 gWorld;
    float3x3 gNormalMatrix;
    float gObjectScale;
};

cbuffer PerCamera : register(b1)
{
    float4x4 gViewProjection;
    float3 gCameraPosition;
    float gTime;
};

struct VertexIn
{
    float3 position : POSITION;
    float2 uv : TEXCOORD0;
};

struct VertexOut
{
    float4 position : SV_Position;
    float3 worldPosition : POSITION1;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
};

VertexOut vsmain(VertexIn input)
{
    VertexOut output;
    float4 world = mul(gWorld, float4(input.position, 1.0));
    output.position = mul(gViewProjection, world);
    output.worldPosition = world.xyz;
    output.normal = normalize(float3(0, 0, -1) + mul(gNormalMatrix, float3(0, 0, 1)) * gObjectScale);
    output.uv = input.uv;
    return output;
}
