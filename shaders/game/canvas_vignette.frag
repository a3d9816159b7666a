#version 330 core
// The overlay's vignette: a red edge for pain, a dark one for the night (deeper past 1: a shadow blow).
in vec2 v_uv;
in vec4 v_color;
uniform float amount;
uniform float night;
out vec4 frag;
void main() {
    float d = length(vec2(1.25 * (v_uv.x - 0.5), v_uv.y - 0.5));
    float hurt = smoothstep(0.3, 0.8, d) * amount;
    float dark = smoothstep(0.35 - 0.25 * max(night - 1.0, 0.0), 0.95, d) * night * 0.55;
    vec3 col = mix(vec3(0.0, 0.01, 0.04), vec3(0.55, 0.02, 0.02), hurt / max(hurt + dark, 0.001));
    frag = vec4(col, clamp(hurt + dark, 0.0, 0.9)) * v_color;
}
