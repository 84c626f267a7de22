// The 2D batch: screen pixels in, clip space out.
layout(location = 0) in vec2 a_Position;
layout(location = 1) in vec2 a_UV;
layout(location = 2) in vec4 a_Color;
layout(location = 3) in vec4 a_Shape;  // half width, half height, radius, mode

uniform vec2 u_ScreenSize;

out vec2 v_UV;
out vec4 v_Color;
out vec4 v_Shape;

void main() {
    v_UV = a_UV;
    v_Color = a_Color;
    v_Shape = a_Shape;
    gl_Position = vec4(a_Position / u_ScreenSize * 2.0 - 1.0, 0.0, 1.0);
}
