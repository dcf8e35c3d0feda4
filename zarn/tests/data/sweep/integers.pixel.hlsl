// Integer arithmetic and bit operations (and the remainder of floats,
// which truncates as the integer one does); green when every result is what
// HLSL defines, else red with the failures counted in blue.
uint gSeed = 0x12345678;
int gNegative = -7;

float4 psmain(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target
{
    uint failures = 0;
    uint a = 0xF0u;
    int b = gNegative;
    failures += countbits(a) == 4 ? 0 : 1;
    failures += firstbithigh(256u) == 8 ? 0 : 1;
    failures += firstbitlow(0x50u) == 4 ? 0 : 1;
    failures += reversebits(1u) == 0x80000000u ? 0 : 1;
    failures += (a >> 4) == 0xFu ? 0 : 1;
    failures += (b >> 1) == -4 ? 0 : 1;
    failures += (b & 0xFF) == 0xF9 ? 0 : 1;
    failures += (a | 0x0Fu) == 0xFFu ? 0 : 1;
    failures += (a ^ 0xFFu) == 0x0Fu ? 0 : 1;
    failures += (~a & 0xFFu) == 0x0Fu ? 0 : 1;
    failures += b / 2 == -3 ? 0 : 1;
    failures += b % 4 == -3 ? 0 : 1;
    failures += abs(b) == 7 ? 0 : 1;
    float f = float(b) - 0.5;
    failures += fmod(f, 4.0) == -3.5 ? 0 : 1;
    failures += f % 4.0 == -3.5 ? 0 : 1;
    failures += asuint(1.0f) == 0x3F800000u ? 0 : 1;
    failures += asfloat(0x40000000u) == 2.0f ? 0 : 1;
    failures += f32tof16(1.0f) == 0x3C00u ? 0 : 1;
    failures += f16tof32(0x3C00u) == 1.0f ? 0 : 1;
    failures += (gSeed * 1664525u + 1013904223u) == 0x75432777u ? 0 : 1;
    failures += min(b, 3) == -7 && max(uint(3), a) == a ? 0 : 1;
    failures += uint2(5, 9) % 4 == uint2(1, 1) ? 0 : 1;
    uint3 packed = uint3(1, 2, 3) << uint3(0, 8, 16);
    failures += (packed.x | packed.y | packed.z) == 0x030201u ? 0 : 1;
    return failures == 0 ? float4(0, 1, 0, 1) : float4(1, 0, float(failures) / 255.0, 1);
}
