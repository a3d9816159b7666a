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
// SHARPEN: the contrast-adaptive sharpening of a reduced render scale, done here on the source's own
// texels (exact fetches, a fraction of the window's pixels) so that the upscale is one bilinear tap.
#ifndef SHARPEN
#define SHARPEN false
#endif
uniform float u_sharpness;

vec3 scene_colour() {
    if (!SHARPEN) return texture(u_src, v_uv).rgb;
    ivec2 p = ivec2(gl_FragCoord.xy);
    ivec2 hi = textureSize(u_src, 0) - 1;
    vec3 c = texelFetch(u_src, p, 0).rgb;
    vec3 n = texelFetch(u_src, clamp(p + ivec2(0, -1), ivec2(0), hi), 0).rgb;
    vec3 s = texelFetch(u_src, clamp(p + ivec2(0, 1), ivec2(0), hi), 0).rgb;
    vec3 e = texelFetch(u_src, clamp(p + ivec2(1, 0), ivec2(0), hi), 0).rgb;
    vec3 w = texelFetch(u_src, clamp(p + ivec2(-1, 0), ivec2(0), hi), 0).rgb;
    // The range is judged on green brought near display brightness (a square root of the linear
    // value), as the window's sharpening judged the finished picture.
    float mn = sqrt(clamp(min(c.g, min(min(n.g, s.g), min(e.g, w.g))), 0.0, 1.0));
    float mx = sqrt(clamp(max(c.g, max(max(n.g, s.g), max(e.g, w.g))), 0.0, 1.0));
    float amp = sqrt(clamp(min(mn, 1.0 - mx) / max(mx, 1e-4), 0.0, 1.0));
    float wgt = -amp * mix(0.125, 0.2, u_sharpness);
    return max((c + (n + s + e + w) * wgt) / (1.0 + 4.0 * wgt), vec3(0.0));
}

#ifdef LOW_DETAIL
// Within 0.6/255 of the 1/2.2 power over 0..1, from two square roots instead of a pow a channel.
vec3 to_display(vec3 c) {
    vec3 r = sqrt(c);
    return 0.08 * sqrt(r) + 0.98 * r - 0.06 * c;
}
#else
vec3 to_display(vec3 c) { return pow(c, vec3(1.0 / 2.2)); }
#endif

vec3 filmic(vec3 x) {
    const float A = 0.22, B = 0.30, C = 0.10, D = 0.20, E = 0.01, F = 0.30;
    return ((x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F)) - E / F;
}

void main() {
    vec3 c = scene_colour();
    if (USE_AO) c *= texture(u_ao, v_uv).r;
    if (USE_GLOW) c += texture(u_glow, v_uv).rgb * u_glow_intensity;
    c *= u_exposure;
    if (FILMIC) {
        float w = max(u_white, 1.0) * 8.0;
        c = filmic(max(c, vec3(0.0)) * 2.0) / filmic(vec3(w));
    }
    c = clamp(c, 0.0, 1.0);
    c = to_display(c);
    c *= u_adjust.x;
    c = (c - 0.5) * u_adjust.y + 0.5;
    float l = dot(c, vec3(0.2126, 0.7152, 0.0722));
    c = mix(vec3(l), c, u_adjust.z);
    c = clamp(c, 0.0, 1.0);
#ifdef VIGNETTE
    // Laid on here when this is the finished picture, so that the window's copy stays a plain one.
    c = vignette(c, v_uv);
#endif
    frag_color = vec4(c, 1.0);
}
