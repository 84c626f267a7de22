// Room and product surfaces. Keyword variants are #defines prepended by the renderer.
layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec3 a_Normal;
layout(location = 2) in vec2 a_UV;

uniform mat4 u_Model;
uniform mat4 u_ViewProj;
uniform mat3 u_NormalMatrix;
uniform vec4 _MainTex_ST;
uniform float u_OutlineWidth;  // > 0 only in the outline pass

out vec3 v_WorldPos;
out vec3 v_Normal;
out vec2 v_UV;

void main() {
    vec3 n = normalize(u_NormalMatrix * a_Normal);
    vec4 world = u_Model * vec4(a_Position, 1.0);
    world.xyz += n * u_OutlineWidth;
    v_WorldPos = world.xyz;
    v_Normal = n;
    v_UV = a_UV * _MainTex_ST.xy + _MainTex_ST.zw;
    gl_Position = u_ViewProj * world;
}
