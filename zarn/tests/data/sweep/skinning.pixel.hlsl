float4 psmain(float4 position : SV_Position, float4 colour : COLOR0) : SV_Target
{
    return colour;
}
