struct ControlPoint
{
    float4 clipPosition : CLIPPOSITION;
};

struct PatchConstants
{
    float Edges[3] : SV_TessFactor;
    float Inside : SV_InsideTessFactor;
};

struct DomainOutput
{
    float4 clipPosition : SV_POSITION;
};

[domain("tri")]
DomainOutput dsmain(PatchConstants constants, float3 location : SV_DomainLocation,
                    const OutputPatch<ControlPoint, 3> patch)
{
    DomainOutput output;
    output.clipPosition = location.x * patch[0].clipPosition + location.y * patch[1].clipPosition +
                          location.z * patch[2].clipPosition;
    return output;
}
