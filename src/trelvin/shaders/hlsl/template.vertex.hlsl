struct IAInput
{
    float3 position : POSITION;
    float3 normal : NORMAL;
    float3 binormal : BINORMAL;
    float3 tangent : TANGENT;
    float2 texCoord : TEXCOORD0;
};

float4x4 gObjectToClip;

struct VertexOutput
{
    float4 clipPosition : SV_POSITION;
};

VertexOutput vsmain(IAInput input)
{
    VertexOutput output;
    output.clipPosition = mul(gObjectToClip, float4(input.position, 1.0));
    return output;
}
