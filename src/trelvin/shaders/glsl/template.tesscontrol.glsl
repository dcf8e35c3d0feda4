#version 430
precision highp float;
precision highp int;
layout(std140, column_major) uniform;

layout(vertices = 3) out;

in VertexOutput
{
    vec4 clipPosition;
} gVertexOutput[];

out ControlOutput
{
    vec4 clipPosition;
} gControlOutput[];

void main()
{
    gControlOutput[gl_InvocationID].clipPosition = gVertexOutput[gl_InvocationID].clipPosition;
    gl_out[gl_InvocationID].gl_Position = gVertexOutput[gl_InvocationID].clipPosition;
    if (gl_InvocationID == 0)
    {
        gl_TessLevelInner[0] = 1.0;
        gl_TessLevelOuter[0] = 1.0;
        gl_TessLevelOuter[1] = 1.0;
        gl_TessLevelOuter[2] = 1.0;
    }
}
