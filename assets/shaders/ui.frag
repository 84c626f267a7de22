// Modes: 0 textured, 1 glyph coverage (alpha of the atlas), 2 rounded rectangle (no texture).
precision mediump float;

in vec2 v_UV;
in vec4 v_Color;
in vec4 v_Shape;

uniform sampler2D u_Texture;

out vec4 o_Color;

void main() {
    vec4 c = v_Color;
    float mode = v_Shape.w;
    if (mode < 0.5) {
        c *= texture(u_Texture, v_UV);
    } else if (mode < 1.5) {
        c.a *= texture(u_Texture, v_UV).a;
    } else {
        // Signed distance to a rounded box; one pixel of smoothing at the edge.
        vec2 half_ = v_Shape.xy;
        float r = v_Shape.z;
        vec2 q = abs(v_UV) - half_ + vec2(r);
        float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
        c.a *= clamp(0.5 - d, 0.0, 1.0);
    }
    o_Color = vec4(c.rgb * c.a, c.a);
}
