out vec3 v_dir;

void main() {
    // One triangle over the screen at the far plane.
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vec4 far = u_inv_view_proj * vec4(p, 1.0, 1.0);
    v_dir = far.xyz / far.w - u_camera_pos.xyz;
    gl_Position = vec4(p, 1.0, 1.0);
}
