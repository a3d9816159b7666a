// Sea planes: gentle swell in world space, stronger in a storm.
out vec3 v_world;
out vec3 v_normal;

uniform float storm;

void main() {
#ifdef LOW_DETAIL
    vec3 world = tf_model_point(a_position);  // without the matrix product
#else
    vec3 world = (tf_model() * vec4(a_position, 1.0)).xyz;
#endif
    float t = tf_time();
    float amp = 0.06 + 0.35 * clamp(storm, 0.0, 1.0);
    vec2 p = world.xz;
    float w1 = sin(dot(p, vec2(0.12, 0.05)) + t * 0.9);
    float w2 = sin(dot(p, vec2(-0.04, 0.15)) + t * 1.3 + 1.7);
    float w3 = sin(dot(p, vec2(0.21, -0.17)) + t * 2.1 + 0.4);
    world.y += amp * (w1 * 0.5 + w2 * 0.35 + w3 * 0.15);
    // Slope of the swell for the base normal.
    float c1 = cos(dot(p, vec2(0.12, 0.05)) + t * 0.9) * 0.5;
    float c2 = cos(dot(p, vec2(-0.04, 0.15)) + t * 1.3 + 1.7) * 0.35;
    float c3 = cos(dot(p, vec2(0.21, -0.17)) + t * 2.1 + 0.4) * 0.15;
    vec2 grad = amp * (c1 * vec2(0.12, 0.05) + c2 * vec2(-0.04, 0.15) + c3 * vec2(0.21, -0.17));
    v_normal = normalize(vec3(-grad.x, 1.0, -grad.y));
    v_world = world;
#ifdef LOW_DETAIL
    tf_vertex_fog(world);
    tf_vertex_shadow(world, v_normal);
#endif
    gl_Position = u_view_proj * vec4(world, 1.0);
}
