//#version 330 compatibility

in FragmentInput
{
    vec4 clipPosition;
} gFragmentInput;

layout(location = 0, index = 0) out vec4 OutColor;

void main()
{
    OutColor = vec4(1.0, 0.0, 0.0, 1.0);
}
