#version 430
precision highp float;
precision highp int;
layout(std140, column_major) uniform;

layout(triangles, equal_spacing, cw) in;

in ControlOutput
{
    vec4 clipPosition;
} gControlOutput[];

out EvalOutput
{
    vec4 clipPosition;
} gEvalOutput;

void main()
{
    gEvalOutput.clipPosition = gl_TessCoord.x * gControlOutput[0].clipPosition +
                               gl_TessCoord.y * gControlOutput[1].clipPosition +
                               gl_TessCoord.z * gControlOutput[2].clipPosition;
    gl_Position = gEvalOutput.clipPosition;
}
