// The post passes' cover of the target; v_uv covers 0..1. Vertices 0-2 are one triangle reaching
// past it, 3-8 two triangles on its rectangle (which a software rasteriser copies by a fast path).
out vec2 v_uv;

const vec2 CORNERS[9] = vec2[9](vec2(0, 0), vec2(2, 0), vec2(0, 2), vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(0, 0),
                                vec2(1, 1), vec2(0, 1));

void main() {
    vec2 p = CORNERS[gl_VertexID];
    v_uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
