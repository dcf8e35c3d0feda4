// Corners from SV_VertexID (the quad's six vertices in the order the test
// draws them); SV_InstanceID is 0 for a draw without instancing.
static const float2 kCorners[6] = {
    float2(-1, -1), float2(-1, 1), float2(1, 1), float2(-1, -1), float2(1, 1), float2(1, -1)
};

struct VertexOut
{
    float4 position : SV_Position;
    nointerpolation uint2 ids : TEXCOORD1;
    float matches : TEXCOORD2;
};

VertexOut vsmain(float3 position : POSITION, uint id : SV_VertexID, uint instance : SV_InstanceID)
{
    VertexOut output;
    output.position = float4(kCorners[id % 6], 0.0, 1.0);
    output.ids = uint2(id, instance);
    output.matches = all(kCorners[id % 6] == position.xy) ? 1.0 : 0.0;
    return output;
}
