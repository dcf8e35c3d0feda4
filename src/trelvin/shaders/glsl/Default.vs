//#version 330 compatibility

// The scene globals the preview fills in every frame; a shader uses one by
// declaring it with this name and type.
uniform mat4x3 gObjectToWorld;
uniform mat4x3 gObjectToView;
uniform mat4 gObjectToClip;
uniform mat4x3 gWorldToView;
uniform mat4 gWorldToClip;
uniform mat4 gViewToClip;
uniform mat4 gClipToView;
uniform mat4 gClipToWorld;
uniform mat4 gClipToObject;
uniform mat4x3 gViewToWorld;
uniform mat4x3 gViewToObject;
uniform mat4x3 gWorldToObject;
uniform mat3 gObjectToWorldNormalMat;
uniform mat3 gWorldToViewNormalMat;
uniform mat3 gObjectToViewNormalMat;
uniform float gTime;
uniform float gFrameDelta;
uniform vec2 gMousePosition;
uniform uvec4 gRandomU;
uniform ivec4 gRandomI;
uniform vec4 gRandomF;
uniform vec4 gRandomUnorm;
uniform vec4 gRandomSnorm;
uniform vec2 gScreenSize;

layout(location = POSITION) in vec3 in_Position;
layout(location = NORMAL) in vec3 in_Normal;
layout(location = BINORMAL) in vec3 in_Binormal;
layout(location = TANGENT) in vec3 in_Tangent;
layout(location = TEXCOORD0) in vec2 in_TexCoord;

out VertexOutput
{
    vec4 clipPosition;
    vec3 worldNormal;
} gVertexOutput;

void main()
{
    gVertexOutput.clipPosition = gObjectToClip * vec4(in_Position, 1.0);
    gVertexOutput.worldNormal = gObjectToWorldNormalMat * in_Normal;
    gl_Position = gVertexOutput.clipPosition;
}
