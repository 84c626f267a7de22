// A clean, well-lit interior: soft hemisphere ambient, a gentle sun fill, point lights with
// smooth falloff, Blinn-Phong highlights shaped by the gloss map, and a reflection cube.
precision highp float;

in vec3 v_WorldPos;
in vec3 v_Normal;
in vec2 v_UV;

uniform sampler2D _MainTex;
uniform sampler2D _MainTex2;
uniform float _MainTexBlend;
uniform vec4 _EchoColor;
uniform sampler2D _SpecTex;
uniform sampler2D _GlossTex;
uniform float _Glossiness;
uniform float _Metallic;
uniform float _SpecularHighlights;
uniform float _GlossyReflections;
uniform samplerCube _ReflectionCube;
uniform float u_HasReflection;
uniform mat4 _CullerSpace;

uniform vec3 u_CameraPos;
uniform vec3 u_AmbientSky;
uniform vec3 u_AmbientGround;
uniform vec3 u_SunDir;    // towards the sun
uniform vec3 u_SunColor;
uniform int u_LightCount;
uniform vec4 u_LightPos[4];    // xyz, range
uniform vec3 u_LightColor[4];  // colour times intensity
uniform vec4 u_OutlineColor;   // a > 0 only in the outline pass

out vec4 o_Color;

void main() {
#ifdef ECHO_DEPTH_ONLY
    // The depth pass: depth only, the colour is masked.
    o_Color = vec4(0.0);
    return;
#endif
#ifdef ECHO_MC_CULLER_ON
    vec3 boxLocal = (_CullerSpace * vec4(v_WorldPos, 1.0)).xyz;
    if (all(lessThanEqual(abs(boxLocal), vec3(0.5)))) discard;
#endif
    if (u_OutlineColor.a > 0.0) {
        o_Color = u_OutlineColor;
        return;
    }
    vec3 n = normalize(v_Normal);
    if (!gl_FrontFacing) n = -n;
    vec4 tex = mix(texture(_MainTex, v_UV), texture(_MainTex2, v_UV), clamp(_MainTexBlend, 0.0, 1.0));
    float alpha = tex.a * _EchoColor.a;
#ifdef ECHO_ALPHA_OPAQUE
    if (alpha < 0.98) discard;  // the see-through texels are drawn blended, after the opaque draws
#endif
#ifdef ECHO_ALPHA_SEE_THROUGH
    if (alpha >= 0.98) discard;
#endif
    vec3 albedo = tex.rgb * _EchoColor.rgb;
    vec3 v = normalize(u_CameraPos - v_WorldPos);

    float gloss = clamp(_Glossiness * texture(_GlossTex, v_UV).r, 0.0, 1.0);
    float shininess = mix(8.0, 160.0, gloss);
    float specMask = texture(_SpecTex, v_UV).r;

    vec3 ambient = mix(u_AmbientGround, u_AmbientSky, n.y * 0.5 + 0.5);
    vec3 diffuse = ambient;
    vec3 specular = vec3(0.0);

    float sunN = max(dot(n, u_SunDir), 0.0);
    diffuse += u_SunColor * sunN;

    for (int i = 0; i < 4; ++i) {
        if (i >= u_LightCount) break;
        vec3 toLight = u_LightPos[i].xyz - v_WorldPos;
        float d = length(toLight);
        vec3 l = toLight / max(d, 1e-4);
        float range = max(u_LightPos[i].w, 1e-3);
        float fall = clamp(1.0 - d / range, 0.0, 1.0);
        fall *= fall;
        float ndl = max(dot(n, l), 0.0);
        diffuse += u_LightColor[i] * ndl * fall;
#ifdef ECHO_MC_SPEC_ON
        vec3 h = normalize(l + v);
        float s = pow(max(dot(n, h), 0.0), shininess) * (shininess + 8.0) / 25.0;
        specular += u_LightColor[i] * s * fall * ndl * _SpecularHighlights * specMask * (0.08 + 0.6 * gloss * gloss);
#endif
    }

    vec3 color = albedo * diffuse * (1.0 - 0.5 * _Metallic) + specular;
#ifdef ECHO_MC_REFLECT_ON
    if (u_HasReflection > 0.5 && _GlossyReflections > 0.5) {
        vec3 r = reflect(-v, n);
        vec3 env = texture(_ReflectionCube, r).rgb;
        float fres = pow(1.0 - max(dot(n, v), 0.0), 4.0);
        float k = clamp(_Metallic * 0.6 * gloss + fres * 0.15 * gloss, 0.0, 1.0) * specMask;
        color = mix(color, env * mix(vec3(1.0), albedo, _Metallic), k);
    }
#endif
    o_Color = vec4(color, alpha);
}
