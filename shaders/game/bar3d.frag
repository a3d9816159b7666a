// The bar: a dark frame, a dim track and the filled share in the fill colour, faded as a whole.
in vec2 v_uv;

#ifndef SHADOW_PASS
out vec4 frag_color;
#endif

uniform float alpha;
uniform float fill;
uniform vec3 color;

void main() {
#ifdef SHADOW_PASS
    return;
#else
    // The frame is about 0.008 m of a 0.62 × 0.075 m quad.
    vec2 edge = vec2(0.013, 0.11);
    bool frame = v_uv.x < edge.x || v_uv.x > 1.0 - edge.x || v_uv.y < edge.y || v_uv.y > 1.0 - edge.y;
    vec3 c = vec3(0.08, 0.07, 0.06);
    if (!frame) {
        float x = (v_uv.x - edge.x) / (1.0 - 2.0 * edge.x);
        c = x <= clamp(fill, 0.0, 1.0) ? color : vec3(0.22, 0.2, 0.18);
    }
    frag_color = vec4(tf_to_linear(c), clamp(alpha, 0.0, 1.0) * (frame ? 0.85 : 0.95));
#endif
}
