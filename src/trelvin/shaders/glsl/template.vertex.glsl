//#version 330 compatibility

layout(location = POSITION) in vec3 in_Position;
layout(location = NORMAL) in vec3 in_Normal;
layout(location = BINORMAL) in vec3 in_Binormal;
layout(location = TANGENT) in vec3 in_Tangent;
layout(location = TEXCOORD0) in vec2 in_TexCoord;

uniform mat4 gObjectToClip;

out VertexOutput
{
    vec4 clipPosition;
} gVertexOutput;

void main()
{
    gVertexOutput.clipPosition = gObjectToClip * vec4(in_Position, 1.0);
    gl_Position = gVertexOutput.clipPosition;
}
