// HDR to display: ambient occlusion, glow, exposure, filmic curve, colour adjustment, sRGB.
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_src;
uniform sampler2D u_glow;
uniform sampler2D u_ao;
uniform float u_glow_intensity;
uniform float u_exposure;
uniform float u_white;
// The renderer writes its switches in as constants (USE_GLOW, USE_AO, FILMIC: 0 or 1), so that no
// pixel fetches a texture that is not there; uniforms when it does not.
#ifndef USE_GLOW
uniform int u_use_glow;
uniform int u_use_ao;
uniform int u_filmic;
#define USE_GLOW (u_use_glow != 0)
#define USE_AO (u_use_ao != 0)
#define FILMIC (u_filmic != 0)
#endif
uniform vec3 u_adjust;  // brightness, contrast, saturation

vec3 filmic(vec3 x) {
    const float A = 0.22, B = 0.30, C = 0.10, D = 0.20, E = 0.01, F = 0.30;
    return ((x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F)) - E / F;
}

void main() {
    vec3 c = texture(u_src, v_uv).rgb;
    if (USE_AO) c *= texture(u_ao, v_uv).r;
    if (USE_GLOW) c += texture(u_glow, v_uv).rgb * u_glow_intensity;
    c *= u_exposure;
    if (FILMIC) {
        float w = max(u_white, 1.0) * 8.0;
        c = filmic(max(c, vec3(0.0)) * 2.0) / filmic(vec3(w));
    }
    c = clamp(c, 0.0, 1.0);
    c = pow(c, vec3(1.0 / 2.2));
    c *= u_adjust.x;
    c = (c - 0.5) * u_adjust.y + 0.5;
    float l = dot(c, vec3(0.2126, 0.7152, 0.0722));
    c = mix(vec3(l), c, u_adjust.z);
    frag_color = vec4(clamp(c, 0.0, 1.0), 1.0);
}
