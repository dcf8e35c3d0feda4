struct GeometryVertex
{
    float4 clipPosition : SV_POSITION;
};

[maxvertexcount(3)]
void gsmain(triangle GeometryVertex input[3], inout TriangleStream<GeometryVertex> stream)
{
    for (uint i = 0; i < 3; ++i)
    {
        stream.Append(input[i]);
    }
    stream.RestartStrip();
}
