#version 450
// The checkerboard behind a document: the whole document rectangle, or with
// IMAGE_BACKGROUND each laid-out surface, which passes its mip on.
// Attribute locations: POSITION 0, TEXCOORD0 11, TEXCOORD1 12.
layout(std140, binding = 0) uniform Frame
{
    mat4 screenToClip;
};

uniform mat3 gObjectToScreen;

layout(location = 0) in vec3 in_Position;
#if defined(IMAGE_BACKGROUND)
layout(location = 11) in vec3 in_TexCoord;
layout(location = 12) in vec3 in_MipSliceFace;
#else
layout(location = 11) in vec2 in_TexCoord;
#endif

layout(location = 0) out vec2 texCoord;
layout(location = 1) flat out float mip; // a whole level number, not interpolated

void main()
{
    const vec3 screen = gObjectToScreen * vec3(in_Position.xy, 1.0);
    gl_Position = screenToClip * vec4(screen.xy, in_Position.z, 1.0);
    texCoord = in_TexCoord.xy;
#if defined(IMAGE_BACKGROUND)
    mip = in_MipSliceFace.x;
#else
    mip = 0.0;
#endif
}
