// HDR to display: ambient occlusion, glow, exposure, filmic curve, colour adjustment, sRGB.
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_src;
uniform sampler2D u_glow;
uniform sampler2D u_ao;
uniform int u_use_glow;
uniform int u_use_ao;
uniform float u_glow_intensity;
uniform float u_exposure;
uniform float u_white;
uniform int u_filmic;
uniform vec3 u_adjust;  // brightness, contrast, saturation

vec3 filmic(vec3 x) {
    const float A = 0.22, B = 0.30, C = 0.10, D = 0.20, E = 0.01, F = 0.30;
    return ((x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F)) - E / F;
}

void main() {
    vec3 c = texture(u_src, v_uv).rgb;
    if (u_use_ao != 0) c *= texture(u_ao, v_uv).r;
    if (u_use_glow != 0) c += texture(u_glow, v_uv).rgb * u_glow_intensity;
    c *= u_exposure;
    if (u_filmic != 0) {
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
