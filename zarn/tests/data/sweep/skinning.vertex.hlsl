// Four bones per vertex from a matrix palette; bone indices come from the
// vertex number, the weights from a static table.
#define MAX_BONES 8

cbuffer Skeleton : register(b0)
{
    float4x4 gBones[MAX_BONES];
    row_major float4x3 gBindShapes[2];
    uint gBoneCount;
};

static const float4 kWeights = float4(0.5, 0.25, 0.125, 0.125);

struct VertexOut
{
    float4 position : SV_Position;
    float4 colour : COLOR0;
};

VertexOut vsmain(float3 position : POSITION, float2 uv : TEXCOORD0, uint id : SV_VertexID)
{
    uint4 bones = uint4(id, id + 1, id + 2, id + 3) % MAX_BONES;
    float4 p = float4(position, 1.0);
    float4 skinned = 0;
    [unroll]
    for (int i = 0; i < 4; ++i)
        skinned += mul(gBones[bones[i]], p) * kWeights[i];
    float3 bind = mul(p, gBindShapes[id % 2]);
    VertexOut output;
    output.position = skinned + float4(bind * 0.0, 0.0);
    float total = dot(kWeights, 1.0);
    output.colour = float4(0.2 * total, 0.6, 0.4 + float(gBoneCount), 1.0);
    return output;
}
