in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_src;

void main() { frag_color = texture(u_src, v_uv); }
