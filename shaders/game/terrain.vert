// Island ground. Vertex data: colour r = dug depth / 8, g = filled height / 4; uv = island 0..1;
// uv2 = (swamp, highland) weights; custom x = meadow weight.
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec2 v_uv2;
out vec4 v_color;
out vec4 v_custom;

void main() {
    mat4 m = tf_model();
    vec3 world = (m * vec4(a_position, 1.0)).xyz;
    v_world = world;
    v_normal = normalize(mat3(m) * a_normal);
#ifdef LOW_DETAIL
    tf_vertex_fog(world);
    tf_vertex_omni(world, v_normal);
    tf_vertex_shadow(world, v_normal);
#endif
    v_uv = a_uv;
    v_uv2 = a_uv2;
    v_color = a_color;
    v_custom = a_custom;
    gl_Position = u_view_proj * vec4(world, 1.0);
}
