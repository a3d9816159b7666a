// Grass clumps and reeds, instanced. On a software renderer vertices are shaded on one thread and
// fragments on all of them, so the vertex stage stays pure arithmetic (no texture reads) and the
// shadow is looked up once per fragment.
// Vertex data: local y is the height above the clump's root; colour alpha 0 marks a reed's seed head.
uniform sampler2D noise_tex;  // the island's grey detail (the ground under the grass uses it too)
uniform vec3 base_a = vec3(0.20, 0.34, 0.10);
uniform vec3 base_b = vec3(0.27, 0.38, 0.12);
uniform vec3 tip_a = vec3(0.52, 0.66, 0.26);
uniform vec3 tip_b = vec3(0.68, 0.70, 0.32);
uniform float tip_h = 0.55;   // local height of the tallest tips
uniform float sway = 1.0;     // wind bend at the tip in a full gust
uniform bool use_heads = false;
uniform bool tint_heads = false;  // heads take the instance's colour (flowers) instead of their own
uniform float lift = 0.0;         // height of the mesh's origin above the ground (flower heads)
uniform float glow = 0.0;         // light of their own, a share of their colour
uniform float vis_end = 74.0;  // the grass ends here ...
uniform float vis_fade = 14.0; // ... its last metres shrinking the clumps to their roots instead of popping

out vec3 v_world;
out vec3 v_amb;   // ambient part of the lit colour (below high, with the fog blended in)
out vec3 v_sun;   // sunlit part, before the shadow
#ifndef LOW_DETAIL
out float v_fog;
#endif

const vec2 WIND = vec2(0.884, 0.468);

#ifdef LOW_DETAIL
// The cheaper path, for a vertex stage that runs on one thread: a parabola for each half wave
// instead of a sine (within 0.06), a hash without one, the fog at the clump's distance blended in
// here, and at most four lamps with a squared falloff.
float wave(float x) {
    float t = fract(x * 0.15915494 + 0.5) * 2.0 - 1.0;
    return 4.0 * t * (1.0 - abs(t));
}

void main() {
    vec4 p = vec4(a_position, 1.0);
    vec3 root = (u_model * vec4(i_row0.w, i_row1.w, i_row2.w, 1.0)).xyz;
    vec3 world = (u_model * vec4(dot(i_row0, p), dot(i_row1, p), dot(i_row2, p), 1.0)).xyz;
    float k = clamp((a_position.y + lift) / tip_h, 0.0, 1.0);
    float t = tf_time();

    float front = dot(root.xz, WIND);
    float gust = 0.5 + 0.5 * wave(front * 0.045 - t * 0.9) * wave(root.x * 0.031 + root.z * 0.017 + t * 0.23);
    float flutter = wave(t * 3.1 + front * 0.7 + root.z * 0.37) * 0.18;
    float bend = sway * 0.24 * (0.15 + 1.1 * gust * gust + flutter) * k * k;
    world.xz += WIND * bend;
    world.y -= abs(bend) * 0.3 * k;

    float dist = length(root - u_camera_pos.xyz);
    float keep = 1.0 - smoothstep(vis_end - vis_fade, vis_end, dist);
    world = root + (world - root) * keep;

    vec2 h = fract(root.xz * vec2(0.1031, 0.1030));
    h += dot(h, h.yx + 33.33);
    float var = fract((h.x + h.y) * h.x);
    vec3 col = mix(mix(base_a, base_b, var), mix(tip_a, tip_b, var), k);
    col *= i_color.rgb;
    if (use_heads && a_color.a < 0.5) col = tint_heads ? i_color.rgb : a_color.rgb;
    col *= col;
    col *= 1.0 + 0.3 * gust * k;

    vec3 n = vec3(WIND.x * 0.3 * k, 1.0, WIND.y * 0.3 * k) * inversesqrt(1.0 + 0.09 * k * k);
    float sun = u_sun_dir.w > 0.5 ? clamp(dot(n, u_sun_dir.xyz) * 0.6 + 0.4, 0.0, 1.0) : 0.0;
    vec3 sky_up = mix(u_sky_horizon.rgb, u_sky_top.rgb, 0.6) * u_ambient_params.x;
    vec3 amb = u_ambient_params.y > 0.5 ? mix(u_ambient.rgb, sky_up, u_ambient.w) : u_ambient.rgb;
    vec3 omni = vec3(0.0);
    int lights = min(tf_draw_lights(), 4);
    if (lights > 0) {
        int j = 0;
        do {
            int i = tf_draw_light(j);
            vec3 lv = u_omni_pos[i].xyz - world;
            float r = u_omni_pos[i].w;
            float d2 = dot(lv, lv);
            float inv = inversesqrt(max(d2, 1e-8));
            float fall = max(1.0 - d2 * inv / r, 0.0);
            omni += u_omni_color[i].rgb * (fall * fall * (0.5 + 0.5 * max(dot(n, lv) * inv, 0.0)));
        } while (++j < lights);
    }
    vec3 lit_amb = col * (amb * (0.55 + 0.45 * k) + omni + glow);
    vec3 lit_sun = col * u_sun_color.rgb * (sun * (0.6 + 0.4 * k));

    v_world = world;
    // The fog blended in here: the fragment adds the shadowed sun to the ambient part.
    float fog = u_fog_params.x > 0.5 ? clamp(1.0 - exp(-u_fog_color.w * dist), 0.0, 1.0) : 0.0;
    vec3 fc = mix(u_fog_color.rgb, u_sky_horizon.rgb, u_fog_params.y);
    v_amb = mix(lit_amb, fc, fog);
    v_sun = lit_sun * (1.0 - fog);
    gl_Position = u_view_proj * vec4(world, 1.0);
}
#else
void main() {
    mat4 m = tf_model();
    vec3 root = m[3].xyz;
    vec3 world = (m * vec4(a_position, 1.0)).xyz;
    float k = clamp((a_position.y + lift) / tip_h, 0.0, 1.0);
    float t = tf_time();

    // Wind: broad gust fronts rolling across the island along WIND, with a quicker flutter.
    float front = dot(root.xz, WIND);
    float gust = 0.5 + 0.5 * sin(front * 0.045 - t * 0.9) * sin(root.x * 0.031 + root.z * 0.017 + t * 0.23);
    float flutter = sin(t * 3.1 + front * 0.7 + root.z * 0.37) * 0.18;
    float bend = sway * 0.24 * (0.15 + 1.1 * gust * gust + flutter) * k * k;
    world.xz += WIND * bend;
    world.y -= abs(bend) * 0.3 * k;

    float keep = 1.0 - smoothstep(vis_end - vis_fade, vis_end, length(root - u_camera_pos.xyz));
    world = root + (world - root) * keep;

    float var = fract(sin(dot(root.xz, vec2(12.9898, 78.233))) * 43758.5453);
    vec3 col = mix(mix(base_a, base_b, var), mix(tip_a, tip_b, var), k);
    col *= i_color.rgb;  // the ground's tint: darker under trees
    if (use_heads && a_color.a < 0.5) col = tint_heads ? i_color.rgb : a_color.rgb;
    col *= col;  // display to linear, near enough for blades
    col *= 1.0 + 0.3 * gust * k;  // gusts lighten the bent tips: the meadow shimmers

    vec3 n = normalize(vec3(WIND.x * 0.3 * k, 1.0, WIND.y * 0.3 * k));
    float sun = u_sun_dir.w > 0.5 ? clamp(dot(n, u_sun_dir.xyz) * 0.6 + 0.4, 0.0, 1.0) : 0.0;
    vec3 sky_up = mix(u_sky_horizon.rgb, u_sky_top.rgb, 0.6) * u_ambient_params.x;
    vec3 amb = u_ambient_params.y > 0.5 ? mix(u_ambient.rgb, sky_up, u_ambient.w) : u_ambient.rgb;
    // Lanterns, torches and fires: blades take their light from either side.
    vec3 omni = vec3(0.0);
    int lights = tf_draw_lights();
    if (lights > 0) {
        int j = 0;
        do {
            int i = tf_draw_light(j);
            vec3 lv = u_omni_pos[i].xyz - world;
            float range = u_omni_pos[i].w;
            float d2 = dot(lv, lv);
            if (d2 >= range * range) continue;
            float d = sqrt(d2);
            float fall = 1.0 - d / range;
            float att = pow(fall, max(u_omni_color[i].w, 0.01)) * fall;
            omni += u_omni_color[i].rgb * att * (0.5 + 0.5 * max(dot(n, lv / max(d, 1e-4)), 0.0));
        } while (++j < lights);
    }
    v_amb = col * (amb * (0.55 + 0.45 * k) + omni + glow);
    v_sun = col * u_sun_color.rgb * (sun * (0.6 + 0.4 * k));

    float dist = length(world - u_camera_pos.xyz);
    v_fog = u_fog_params.x > 0.5 ? clamp(1.0 - exp(-u_fog_color.w * dist), 0.0, 1.0) : 0.0;
    v_world = world;
    gl_Position = u_view_proj * vec4(world, 1.0);
}
#endif
