// The scene globals the preview fills in every frame; a shader uses one by
// declaring it with this name and type. Matrices are column major.
float3x4 gObjectToWorld;
float3x4 gObjectToView;
float4x4 gObjectToClip;
float3x4 gWorldToView;
float4x4 gWorldToClip;
float4x4 gViewToClip;
float4x4 gClipToView;
float4x4 gClipToWorld;
float4x4 gClipToObject;
float3x4 gViewToWorld;
float3x4 gViewToObject;
float3x4 gWorldToObject;
float3x3 gObjectToWorldNormalMat;
float3x3 gWorldToViewNormalMat;
float3x3 gObjectToViewNormalMat;
float gTime;
float gFrameDelta;
float2 gMousePosition;
uint4 gRandomU;
int4 gRandomI;
float4 gRandomF;
float4 gRandomUnorm;
float4 gRandomSnorm;
float2 gScreenSize;

struct IAInput
{
    float3 position : POSITION;
    float3 normal : NORMAL;
    float3 binormal : BINORMAL;
    float3 tangent : TANGENT;
    float2 texCoord : TEXCOORD0;
};

struct VertexOutput
{
    float4 clipPosition : SV_POSITION;
    float3 worldNormal : NORMAL;
};

VertexOutput vsmain(IAInput input)
{
    VertexOutput output;
    output.clipPosition = mul(gObjectToClip, float4(input.position, 1.0));
    output.worldNormal = mul(gObjectToWorldNormalMat, input.normal);
    return output;
}
