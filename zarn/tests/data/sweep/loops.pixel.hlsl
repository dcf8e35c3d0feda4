// Loop and branch attributes; the sums must come out as written.
int gCount = 3;

float4 psmain(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target
{
    float unrolled = 0;
    [unroll]
    for (int i = 0; i < 4; ++i)
        unrolled += i;
    float looped = 0;
    [loop]
    for (int j = 0; j < gCount; ++j)
        looped += 2;
    int k = 0;
    [loop]
    while (true) {
        if (++k >= 5)
            break;
    }
    float branched = 0;
    [branch]
    if (gCount > 2)
        branched = 1;
    float flattened = 0;
    [flatten]
    if (gCount < 2)
        flattened = 1;
    float chosen = 0;
    [call]
    switch (gCount) {
    case 1: chosen = 0.1; break;
    case 3: chosen = 0.3; break;
    default: chosen = 0.9; break;
    }
    bool ok = unrolled == 6 && looped == 6 && k == 5 && branched == 1 && flattened == 0 && chosen == 0.3f;
    return ok ? float4(0, 1, 0, 1) : float4(1, 0, 0, 1);
}
