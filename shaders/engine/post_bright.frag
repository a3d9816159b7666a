// Glow input: the part of the picture above the threshold, at a lower resolution.
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_src;
uniform vec2 u_texel;  // of the source
uniform float u_threshold;
uniform float u_bloom;  // share of the whole picture that glows regardless of the threshold

void main() {
    vec3 c = vec3(0.0);
    c += texture(u_src, v_uv + u_texel * vec2(-0.5, -0.5)).rgb;
    c += texture(u_src, v_uv + u_texel * vec2(0.5, -0.5)).rgb;
    c += texture(u_src, v_uv + u_texel * vec2(-0.5, 0.5)).rgb;
    c += texture(u_src, v_uv + u_texel * vec2(0.5, 0.5)).rgb;
    c *= 0.25;
    vec3 over = max(c - vec3(u_threshold), vec3(0.0));
    frag_color = vec4(over + c * u_bloom, 1.0);
}
