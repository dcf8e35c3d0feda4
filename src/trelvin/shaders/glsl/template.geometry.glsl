#version 430
precision highp float;
precision highp int;
layout(std140, column_major) uniform;

layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;

// Read from gl_in, which every earlier stage writes, so the stage links after
// the vertex stage as well as after tessellation.
out GeometryOutput
{
    vec4 clipPosition;
} gGeometryOutput;

void main()
{
    for (int i = 0; i < 3; ++i)
    {
        gl_Position = gl_in[i].gl_Position;
        gGeometryOutput.clipPosition = gl_in[i].gl_Position;
        EmitVertex();
    }
    EndPrimitive();
}
