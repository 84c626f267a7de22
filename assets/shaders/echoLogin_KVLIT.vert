// Room and product surfaces. Keyword variants are #defines prepended by the renderer.
layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec3 a_Normal;
layout(location = 2) in vec2 a_UV;
#ifdef ECHO_INSTANCED
// Instanced draws: each instance's model matrix (locations 4 to 7).
layout(location = 4) in mat4 a_Model;
#endif

uniform mat4 u_Model;
uniform mat4 u_ViewProj;
uniform mat3 u_NormalMatrix;
uniform vec4 _MainTex_ST;
uniform float u_OutlineWidth;  // > 0 only in the outline pass

// The depth pass and the lit pass must put every vertex at exactly the same depth.
invariant gl_Position;

out vec3 v_WorldPos;
out vec3 v_Normal;
out vec2 v_UV;

void main() {
#ifdef ECHO_INSTANCED
    mat4 model = a_Model;
    mat3 normalMatrix = transpose(inverse(mat3(a_Model)));
#else
    mat4 model = u_Model;
    mat3 normalMatrix = u_NormalMatrix;
#endif
    vec3 n = normalize(normalMatrix * a_Normal);
    vec4 world = model * vec4(a_Position, 1.0);
    world.xyz += n * u_OutlineWidth;
    v_WorldPos = world.xyz;
    v_Normal = n;
    v_UV = a_UV * _MainTex_ST.xy + _MainTex_ST.zw;
    gl_Position = u_ViewProj * world;
}
