// Temporal anti-aliasing: blends this jittered frame with the reprojected history,
// clamped to the current neighbourhood so moving edges do not smear.
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_src;
uniform sampler2D u_history;
uniform sampler2D u_depth;
uniform mat4 u_reproject;  // current clip (unjittered) to previous clip
uniform vec2 u_texel;
uniform float u_blend;     // share of the current frame
uniform int u_has_history;

void main() {
    vec3 cur = texture(u_src, v_uv).rgb;
    if (u_has_history == 0) {
        frag_color = vec4(cur, 1.0);
        return;
    }
    vec3 lo = cur, hi = cur;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            vec3 c = texture(u_src, v_uv + vec2(x, y) * u_texel).rgb;
            lo = min(lo, c);
            hi = max(hi, c);
        }
    float d = texture(u_depth, v_uv).r;
    vec4 prev = u_reproject * vec4(v_uv * 2.0 - 1.0, d * 2.0 - 1.0, 1.0);
    vec2 puv = prev.xy / prev.w * 0.5 + 0.5;
    if (puv.x < 0.0 || puv.y < 0.0 || puv.x > 1.0 || puv.y > 1.0) {
        frag_color = vec4(cur, 1.0);
        return;
    }
    vec3 hist = clamp(texture(u_history, puv).rgb, lo, hi);
    frag_color = vec4(mix(hist, cur, u_blend), 1.0);
}
