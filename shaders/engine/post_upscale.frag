// The finished 3D picture onto the window: bilinear, or bilinear with contrast-adaptive
// sharpening when the render scale is below one.
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_src;
uniform vec2 u_texel;  // of the source
uniform float u_sharpness;
#ifndef SHARPEN
uniform int u_sharpen;
#define SHARPEN (u_sharpen != 0)
#endif

void main() {
    vec3 c = texture(u_src, v_uv).rgb;
    if (SHARPEN) {
        vec3 n = texture(u_src, v_uv + vec2(0.0, -u_texel.y)).rgb;
        vec3 s = texture(u_src, v_uv + vec2(0.0, u_texel.y)).rgb;
        vec3 e = texture(u_src, v_uv + vec2(u_texel.x, 0.0)).rgb;
        vec3 w = texture(u_src, v_uv + vec2(-u_texel.x, 0.0)).rgb;
        vec3 mn = min(c, min(min(n, s), min(e, w)));
        vec3 mx = max(c, max(max(n, s), max(e, w)));
        // Less sharpening where the neighbourhood already spans a wide range.
        vec3 amp = sqrt(clamp(min(mn, 1.0 - mx) / max(mx, 1e-4), 0.0, 1.0));
        vec3 wgt = -amp * mix(0.125, 0.2, u_sharpness);
        c = clamp((c + (n + s + e + w) * wgt) / (1.0 + 4.0 * wgt), 0.0, 1.0);
    }
    frag_color = vec4(c, 1.0);
}
