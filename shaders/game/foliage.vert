// Tree foliage. custom x: how far the part is lightened toward white (top blobs, upper pine tiers);
// custom yzw: the tree's tint where many trees share one merged mesh (their material's tint is black).
out vec3 v_world;
#ifdef LOW_DETAIL
// The leaves' colour before their clumps, and the light on them but the sun's shadowed share: its
// terms change little across a leaf triangle, so the vertices work them out.
out vec3 v_base;
out vec3 v_ambient;
out vec2 v_sun;  // x: direct, y: scattered through the crown
#else
out vec3 v_normal;
out vec3 v_local;
out float v_light;
out vec3 v_tint;
#endif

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
#ifdef LOW_DETAIL
    vec3 n = normalize(mat3(m) * a_normal);
    // The softened normal the leaves are lit with.
    vec3 ns = normalize(mix(n, vec3(0.0, 1.0, 0.0), 0.35));
    tf_vertex_fog(world);
    tf_vertex_omni(world, ns);
    tf_vertex_shadow(world, ns);
#ifndef SHADOW_PASS
    vec3 base = mix(tint.rgb + a_custom.yzw, vec3(1.0), clamp(a_custom.x, 0.0, 1.0));
    // Hue drift across the island so the forest is not one flat green, from two slow waves.
    float drift = 0.5 * sin(world.x * 0.11 + 1.3) * sin(world.z * 0.09 + 0.7 + 0.6 * sin(world.x * 0.04));
    base *= vec3(1.0 + drift * 0.18, 1.0 + drift * 0.06, 1.0 - drift * 0.2);
    // Undersides and the inside of the crown get less sky.
    v_base = base * mix(0.55, 1.0, smoothstep(-0.8, 0.6, n.y));
    // Light scattered inside the crown keeps the leaves' own hue when the sky light turns grey or
    // purple at dusk.
    vec3 amb = tf_ambient(ns);
    v_ambient = amb + vec3(dot(amb, vec3(0.333)) * 0.3) + v_tf_omni;
    v_sun = vec2(0.0);
    if (u_sun_dir.w > 0.5) {
        // Light through the crown from behind, and wrapped round its far side.
        float b = max(dot(normalize(world - u_camera_pos.xyz), u_sun_dir.xyz), 0.0);
        v_sun = vec2(max(dot(ns, u_sun_dir.xyz), 0.0), b * b * b * 0.45 + max(dot(-n, u_sun_dir.xyz), 0.0) * 0.25);
    }
#endif
#else
    v_normal = normalize(mat3(m) * a_normal);
    v_local = a_position;
    v_light = a_custom.x;
    v_tint = tint.rgb + a_custom.yzw;
#endif
    gl_Position = u_view_proj * vec4(world, 1.0);
}
