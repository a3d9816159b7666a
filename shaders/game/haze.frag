// The far coast's colour, worked out per vertex.
#ifndef SHADOW_PASS
in vec3 v_col;
out vec4 frag_color;
#endif

void main() {
#ifndef SHADOW_PASS
    frag_color = vec4(v_col, 1.0);
#endif
}
