struct VertexOut
{
    float4 position : SV_Position;
    nointerpolation uint2 ids : TEXCOORD1;
    float matches : TEXCOORD2;
};

float4 psmain(VertexOut input, bool front : SV_IsFrontFace) : SV_Target
{
    bool ok = input.ids.x < 6 && input.ids.y == 0 && input.matches == 1.0;
    return ok ? float4(0, 1, 0, 1) : float4(1, 0, 0, 1);
}
