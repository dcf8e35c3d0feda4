struct VertexOut
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

VertexOut vsmain(float3 position : POSITION, float2 uv : TEXCOORD0)
{
    VertexOut output;
    output.position = float4(position, 1.0);
    output.uv = uv;
    return output;
}
