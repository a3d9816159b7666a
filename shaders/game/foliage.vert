// Tree foliage. custom x: how far the part is lightened toward white (top blobs, upper pine tiers);
// custom yzw: the tree's tint where many trees share one merged mesh (their material's tint is black).
out vec3 v_world;
out vec3 v_normal;
out vec3 v_local;
out float v_light;
out vec3 v_tint;

uniform vec4 tint;

void main() {
    mat4 m = tf_model();
    vec3 world = (m * vec4(a_position, 1.0)).xyz;
    // A slow sway of the crowns; the phase follows the place, so that neighbours do not move in step
    // and a tree sways the same drawn alone or in its chunk.
    float t = tf_time();
    float sway = 0.22;
    float ph = world.x * 0.37 + world.z * 0.29;
    world.x += sway * (0.06 * sin(t * 1.3 + ph) + 0.025 * sin(t * 3.1 + world.y * 0.8 + ph));
    world.z += sway * (0.05 * sin(t * 1.1 + ph * 1.3) + 0.02 * cos(t * 2.7 + world.x * 0.7));
    v_world = world;
    v_normal = normalize(mat3(m) * a_normal);
#ifdef LOW_DETAIL
    // The softened normal the fragments light the leaves with.
    tf_vertex_fog(world);
    tf_vertex_omni(world, normalize(mix(v_normal, vec3(0.0, 1.0, 0.0), 0.35)));
#endif
    v_local = a_position;
    v_light = a_custom.x;
    v_tint = tint.rgb + a_custom.yzw;
    gl_Position = u_view_proj * vec4(world, 1.0);
}
