struct ControlPointInput
{
    float4 clipPosition : SV_POSITION;
};

struct ControlPointOutput
{
    float4 clipPosition : CLIPPOSITION;
};

struct PatchConstants
{
    float Edges[3] : SV_TessFactor;
    float Inside : SV_InsideTessFactor;
};

PatchConstants ConstantsHS(InputPatch<ControlPointInput, 3> patch)
{
    PatchConstants output;
    output.Edges[0] = 1.0;
    output.Edges[1] = 1.0;
    output.Edges[2] = 1.0;
    output.Inside = 1.0;
    return output;
}

[domain("tri")]
[partitioning("integer")]
[outputtopology("triangle_cw")]
[outputcontrolpoints(3)]
[patchconstantfunc("ConstantsHS")]
[maxtessfactor(64.0)]
ControlPointOutput hsmain(InputPatch<ControlPointInput, 3> patch, uint pointId : SV_OutputControlPointID)
{
    ControlPointOutput output;
    output.clipPosition = patch[pointId].clipPosition;
    return output;
}
