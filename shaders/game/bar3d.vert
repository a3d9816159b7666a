// A health bar over a player's head: a quad that always faces the camera, centred on the node.
out vec2 v_uv;

void main() {
    mat4 m = tf_model();
    vec3 centre = m[3].xyz;
    vec3 right = u_inv_view[0].xyz;
    vec3 up = u_inv_view[1].xyz;
    v_uv = a_uv;
    gl_Position = u_view_proj * vec4(centre + right * a_position.x + up * a_position.y, 1.0);
}
