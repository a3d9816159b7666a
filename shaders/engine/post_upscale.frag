// The finished 3D picture onto the window: bilinear, or bilinear with contrast-adaptive
// sharpening when the render scale is below one. COPY: the bilinear texel alone.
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
#ifdef COPY
    // The finished picture is opaque: the whole texel, which a software rasteriser copies by a fast
    // path (asked for its colour with alpha one, Mesa's llvmpipe 22 exchanges red and blue there).
    frag_color = texture(u_src, v_uv);
#else
    vec3 c = texture(u_src, v_uv).rgb;
    if (SHARPEN) {
        vec3 n = texture(u_src, v_uv + vec2(0.0, -u_texel.y)).rgb;
        vec3 s = texture(u_src, v_uv + vec2(0.0, u_texel.y)).rgb;
        vec3 e = texture(u_src, v_uv + vec2(u_texel.x, 0.0)).rgb;
        vec3 w = texture(u_src, v_uv + vec2(-u_texel.x, 0.0)).rgb;
        // Less sharpening where the neighbourhood already spans a wide range, judged on green
        // alone (the eye's brightness channel): a third of the arithmetic for every pixel.
        float mn = min(c.g, min(min(n.g, s.g), min(e.g, w.g)));
        float mx = max(c.g, max(max(n.g, s.g), max(e.g, w.g)));
        float amp = sqrt(clamp(min(mn, 1.0 - mx) / max(mx, 1e-4), 0.0, 1.0));
        float wgt = -amp * mix(0.125, 0.2, u_sharpness);
        c = clamp((c + (n + s + e + w) * wgt) / (1.0 + 4.0 * wgt), 0.0, 1.0);
    }
#ifdef VIGNETTE
    c = vignette(c, v_uv);
#endif
    frag_color = vec4(c, 1.0);
#endif
}
