in vec3 v_world;
#ifdef LOW_DETAIL
in vec3 v_base;
in vec3 v_ambient;
in vec2 v_sun;
#else
in vec3 v_normal;
in vec3 v_local;
in float v_light;
in vec3 v_tint;
#endif

#ifndef SHADOW_PASS
out vec4 frag_color;
#endif

uniform vec4 tint;

#ifndef LOW_DETAIL
// Cheap value noise in 3D: leaf clumps without a texture.
float hash3(vec3 p) {
    p = fract(p * 0.3183099 + vec3(0.11, 0.17, 0.13));
    p *= 17.0;
    return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}
float vnoise(vec3 x) {
    vec3 i = floor(x);
    vec3 f = fract(x);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(mix(hash3(i), hash3(i + vec3(1, 0, 0)), f.x), mix(hash3(i + vec3(0, 1, 0)), hash3(i + vec3(1, 1, 0)), f.x), f.y),
               mix(mix(hash3(i + vec3(0, 0, 1)), hash3(i + vec3(1, 0, 1)), f.x), mix(hash3(i + vec3(0, 1, 1)), hash3(i + vec3(1, 1, 1)), f.x), f.y),
               f.z);
}
#endif

void main() {
#ifdef SHADOW_PASS
    return;
#elif defined(LOW_DETAIL)
    // Leaf clumps from bent waves, darker in the hollows (the fine ripple at its mean); the rest of the
    // light comes from the vertices.
    vec3 p = v_world * 1.7;
    float c1 = 0.5 + 0.5 * sin(p.x + 1.9 * sin(p.z * 0.7)) * sin(p.y * 1.3 + p.z * 0.4 + 1.1 * sin(p.x * 0.6));
    vec3 albedo = tf_to_linear(v_base * (0.8075 + 0.325 * c1));
    float shadow = tf_shadow_vertex(v_world);
    vec3 sun = u_sun_color.rgb * (v_sun.x * shadow + v_sun.y * mix(0.35, 1.0, shadow) * vec3(0.9, 1.0, 0.6));
    frag_color = vec4(tf_fog(albedo * (v_ambient + sun), v_world), 1.0);
#else
    vec3 n = normalize(v_normal);
    if (!gl_FrontFacing) n = -n;
    vec3 base = mix(v_tint, vec3(1.0), clamp(v_light, 0.0, 1.0));
    // Leaf clumps at two scales, darker in the hollows.
    float c1 = vnoise(v_world * 1.7);
    // A fine ripple of leaves, cheaper than a second noise.
    vec3 q = v_world * 4.3;
    float c2 = 0.5 + 0.5 * sin(q.x + 1.7 * sin(q.y)) * sin(q.z + 1.3 * sin(q.x * 0.8));
    float clump = c1 * 0.65 + c2 * 0.35;
    vec3 col = base * (0.72 + 0.5 * clump);
    // Hue drift across the island so the forest is not one flat green.
    float drift = vnoise(v_world * 0.05) - 0.5;
    col *= vec3(1.0 + drift * 0.18, 1.0 + drift * 0.06, 1.0 - drift * 0.2);
    // Undersides and the inside of the crown get less sky.
    float under = smoothstep(-0.8, 0.6, n.y);
    col *= mix(0.55, 1.0, under);

    vec3 albedo = tf_to_linear(col);
    // Leaves scatter light: a softer normal toward the sky, and light through the crown from behind.
    vec3 ns = normalize(mix(n, vec3(0.0, 1.0, 0.0), 0.35));
    float shadow = tf_shadow(v_world, ns);
    vec3 lit = tf_light(albedo, ns, v_world, 0.9, 0.0, shadow);
    // Light scattered inside the crown keeps the leaves' own hue when the sky light turns grey or
    // purple at dusk.
    lit += albedo * dot(tf_ambient(ns), vec3(0.333)) * 0.3;
    if (u_sun_dir.w > 0.5) {
        vec3 v = normalize(u_camera_pos.xyz - v_world);
        float back = pow(max(dot(-v, u_sun_dir.xyz), 0.0), 3.0);
        float wrap = max(dot(-n, u_sun_dir.xyz), 0.0) * 0.25;
        lit += albedo * u_sun_color.rgb * (back * 0.45 + wrap) * mix(0.35, 1.0, shadow) * vec3(0.9, 1.0, 0.6);
    }
    frag_color = vec4(tf_fog(lit, v_world), 1.0);
#endif
}
