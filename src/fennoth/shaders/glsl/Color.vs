#version 450
// Solid-colour geometry: document units to screen through the view's
// transform, then to clip space through the frame's projection. Attribute
// locations are the vertex semantics' values: POSITION 0.
layout(std140, binding = 0) uniform Frame
{
    mat4 screenToClip;
};

uniform mat3 gObjectToScreen;

layout(location = 0) in vec3 in_Position;

void main()
{
    const vec3 screen = gObjectToScreen * vec3(in_Position.xy, 1.0);
    gl_Position = screenToClip * vec4(screen.xy, in_Position.z, 1.0);
}
