struct PixelInput
{
    float4 clipPosition : SV_POSITION;
};

float4 psmain(PixelInput input) : SV_TARGET
{
    return float4(1.0, 0.0, 0.0, 1.0);
}
