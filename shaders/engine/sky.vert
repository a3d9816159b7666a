out vec3 v_dir;
#ifdef LOW_DETAIL
// The lower detail levels draw a grid of u_grid cells over the screen and work the gradient and
// the fog out at its corners: the pixels only add the sun.
uniform ivec2 u_grid;
out vec3 v_sky;
#endif

void main() {
#ifdef LOW_DETAIL
    // Two triangles a cell: corners (0,0) (1,0) (1,1) and (0,0) (1,1) (0,1).
    int cell = gl_VertexID / 6, corner = gl_VertexID - cell * 6;
    ivec2 c = ivec2(cell % u_grid.x, cell / u_grid.x);
    c.x += (corner == 1 || corner == 2 || corner == 4) ? 1 : 0;
    c.y += (corner == 2 || corner == 4 || corner == 5) ? 1 : 0;
    vec2 p = vec2(c) / vec2(u_grid) * 2.0 - 1.0;
#else
    // One triangle over the screen at the far plane.
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
#endif
    vec4 far = u_inv_view_proj * vec4(p, 1.0, 1.0);
    v_dir = far.xyz / far.w - u_camera_pos.xyz;
#ifdef LOW_DETAIL
    v_sky = tf_sky(normalize(v_dir));
    if (u_fog_params.x > 0.5) v_sky = mix(v_sky, u_fog_color.rgb, clamp(u_fog_params.z, 0.0, 1.0));
#endif
    gl_Position = vec4(p, 1.0, 1.0);
}
