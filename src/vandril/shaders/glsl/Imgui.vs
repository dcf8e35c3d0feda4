#version 450
// The user interface's vertices: logical pixels (origin top left, y down) to
// clip space through the frame's 2D projection. Attribute locations are the
// vertex semantics' values: POSITION 0, TEXCOORD0 11, COLOR0 14.
layout(std140, binding = 0) uniform Frame
{
    mat4 screenToClip;
};

layout(location = 0) in vec2 inPosition;
layout(location = 11) in vec2 inUv;
layout(location = 14) in vec4 inColor;

layout(location = 0) out vec2 uv;
layout(location = 1) out vec4 color;

void main()
{
    uv = inUv;
    color = inColor;
    gl_Position = screenToClip * vec4(inPosition, 0.0, 1.0);
}
