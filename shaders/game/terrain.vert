// Island ground. Vertex data: colour r = dug depth / 8, g = filled height / 4; uv = island 0..1;
// uv2 = (swamp, highland) weights; custom x = meadow weight.
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec2 v_uv2;
out vec4 v_color;
out vec4 v_custom;
#ifdef LOW_DETAIL
// The ground's slow terms per vertex: they change little across a cell.
uniform sampler2D noise_tex;
uniform float sea_level;
uniform vec3 camp_pos;
out vec4 v_ground_a;  // n1 (the coarse noise), beach to inland, wet sand, meadow
out vec4 v_ground_b;  // swamp, highland, steep inland rock, worn camp ground
out vec4 v_ground_c;  // dug hole, its darkening, its stone, filled ground
out vec2 v_ground_d;  // under water: darkening, tint
#endif

void main() {
#ifdef LOW_DETAIL
    vec3 world = tf_model_point(a_position);  // without the matrix product
    mat3 basis = tf_model_basis();
#else
    mat4 m = tf_model();
    vec3 world = (m * vec4(a_position, 1.0)).xyz;
    mat3 basis = mat3(m);
#endif
    v_world = world;
    v_normal = normalize(basis * a_normal);
#ifdef LOW_DETAIL
    tf_vertex_fog(world);
    tf_vertex_omni(world, v_normal);
    tf_vertex_shadow(world, v_normal);
    float h = world.y;
    float n1 = textureLod(noise_tex, world.xz * 0.045, 0.0).r;
    float edge = 1.75 + (n1 - 0.5) * 0.6;
    float inland = smoothstep(edge - 0.2, edge + 0.25, h);
    float meadow = smoothstep(0.2, 0.6, clamp(a_custom.x, 0.0, 1.0));
    v_ground_a = vec4(n1, inland, smoothstep(sea_level + 0.5, sea_level, h), meadow);
    float steep = 1.0 - smoothstep(0.62, 0.8, v_normal.y);
    float camp_d = length(world.xz - camp_pos.xz);
    v_ground_b = vec4(smoothstep(0.3, 0.6, clamp(a_uv2.x, 0.0, 1.0)), clamp(a_uv2.y, 0.0, 1.0), steep * inland,
                      (1.0 - smoothstep(2.5, 5.5 + n1 * 2.0, camp_d)) * 0.55 * inland);
    float dug = a_color.r * 8.0;
    v_ground_c = vec4(smoothstep(0.03, 0.25, dug), smoothstep(0.3, 1.6, dug), smoothstep(1.6, 1.85, dug),
                      smoothstep(0.03, 0.2, a_color.g * 4.0));
    float under = sea_level - h;
    v_ground_d = vec2(smoothstep(0.0, 4.0, under), smoothstep(0.0, 1.5, under));
#endif
    v_uv = a_uv;
    v_uv2 = a_uv2;
    v_color = a_color;
    v_custom = a_custom;
    gl_Position = u_view_proj * vec4(world, 1.0);
}
