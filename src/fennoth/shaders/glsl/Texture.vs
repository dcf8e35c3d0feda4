#version 450
// The laid-out surfaces of a document texture: each vertex carries its
// texture coordinate and its (mip, slice, face), passed on unchanged.
// (mip, slice, face) are whole numbers that pick a level, a layer and a
// face: they go to the pixel stage flat, never interpolated, since an
// interpolated 5 can arrive as 4.9999 and pick its neighbour.
// Attribute locations: POSITION 0, TEXCOORD0 11, TEXCOORD1 12.
layout(std140, binding = 0) uniform Frame
{
    mat4 screenToClip;
};

uniform mat3 gObjectToScreen;

layout(location = 0) in vec3 in_Position;
layout(location = 11) in vec3 in_TexCoord;
layout(location = 12) in vec3 in_MipSliceFace;

layout(location = 0) out vec3 texCoord;
layout(location = 1) flat out vec3 mipSliceFace;

void main()
{
    const vec3 screen = gObjectToScreen * vec3(in_Position.xy, 1.0);
    gl_Position = screenToClip * vec4(screen.xy, in_Position.z, 1.0);
    texCoord = in_TexCoord;
    mipSliceFace = in_MipSliceFace;
}
