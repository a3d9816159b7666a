in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec2 v_uv2;
in vec4 v_color;
in vec4 v_custom;

#ifndef SHADOW_PASS
out vec4 frag_color;
#endif

uniform sampler2D noise_tex;  // seamless grey detail, 0..1
uniform float sea_level;
uniform vec3 camp_pos;
uniform bool dig_layers;      // false on the far sea floor

// A chunk's own program (TF_FIXED_FLAGS) may leave out the ground none of it shows; the bits are
// what it has: 1 swamp, 2 dug or filled ground. Without it, both.
#ifdef TF_FIXED_FLAGS
const bool HAS_SWAMP = (TF_FIXED_FLAGS & 1) != 0;
const bool HAS_DUG = (TF_FIXED_FLAGS & 2) != 0;
#else
const bool HAS_SWAMP = true, HAS_DUG = true;
#endif

// Ground palette (sRGB, converted below).
const vec3 SAND = vec3(0.86, 0.78, 0.56);
const vec3 WET_SAND = vec3(0.62, 0.55, 0.38);
const vec3 GRASS = vec3(0.34, 0.50, 0.18);
const vec3 MEADOW = vec3(0.48, 0.60, 0.24);
const vec3 FOREST = vec3(0.24, 0.27, 0.13);
const vec3 SWAMP_MUD = vec3(0.27, 0.24, 0.14);
const vec3 SWAMP_MOSS = vec3(0.28, 0.34, 0.14);
const vec3 PUDDLE = vec3(0.09, 0.13, 0.11);
const vec3 ROCK = vec3(0.50, 0.49, 0.47);
const vec3 ROCK_DARK = vec3(0.33, 0.32, 0.31);
const vec3 DUG = vec3(0.60, 0.46, 0.30);
const vec3 DUG_STONE = vec3(0.42, 0.41, 0.40);
const vec3 FILLED = vec3(0.47, 0.34, 0.21);
const vec3 TRODDEN = vec3(0.55, 0.47, 0.33);
const vec3 SEA_FLOOR = vec3(0.55, 0.52, 0.40);

#if defined(LOW_DETAIL) && !defined(SHADOW_PASS)
in vec4 v_ground_a;
in vec4 v_ground_b;
in vec4 v_ground_c;
in vec2 v_ground_d;

// The same ground with its slow terms from the vertex stage and two noise fetches a pixel.
vec3 ground_low(out float rough) {
    vec2 wxz = v_world.xz;
    float n1 = v_ground_a.x;
    float n2 = texture(noise_tex, wxz * 0.21 + vec2(0.37, 0.11)).r;
    float n3 = texture(noise_tex, wxz * 0.9 + vec2(0.71, 0.53)).r;
    float detail = n1 * 0.5 + n2 * 0.35 + n3 * 0.15;
    rough = 0.95;
    if (!dig_layers) return mix(SEA_FLOOR * 0.8, SEA_FLOOR, detail);
    float inland = v_ground_a.y;
    vec3 green = mix(FOREST * (0.8 + 0.3 * n2 + 0.15 * n3), mix(GRASS, MEADOW, n2) * (0.82 + 0.36 * n3), v_ground_a.w);
    vec3 sand = mix(SAND * (0.92 + 0.12 * n3), WET_SAND, v_ground_a.z);
    vec3 col = mix(sand, green, inland);

    if (HAS_SWAMP) {
        float sw = v_ground_b.x;
        vec3 swamp_col = mix(SWAMP_MUD * (0.8 + 0.4 * n3), SWAMP_MOSS * (0.85 + 0.3 * n3),
                             smoothstep(0.45, 0.7, n1 * 0.5 + n2 * 0.5));
        float puddle = smoothstep(0.4, 0.33, n2) * sw;
        swamp_col = mix(swamp_col, PUDDLE, puddle);
        col = mix(col, swamp_col, sw);
        rough = mix(mix(rough, 0.7, sw), 0.12, puddle);
    }

    float rock = max(smoothstep(0.35, 0.65, v_ground_b.y + (n2 - 0.5) * 0.3), v_ground_b.z);
    vec3 rock_col = mix(ROCK_DARK, ROCK, smoothstep(0.3, 0.7, detail)) * (0.8 + 0.4 * n3);
    rock_col *= mix(0.7, 1.0, smoothstep(0.25, 0.45, n2));
    col = mix(col, rock_col, rock);

    col = mix(col, TRODDEN * (0.9 + 0.2 * n3), v_ground_b.w);

    if (!HAS_DUG) return col;
    vec3 hole = mix(DUG, DUG * 0.65, v_ground_c.y);
    hole = mix(hole, DUG_STONE * (0.85 + 0.3 * n3), v_ground_c.z);
    col = mix(col, hole, v_ground_c.x);
    return mix(col, FILLED * (0.85 + 0.3 * n2), v_ground_c.w);
}
#endif

void main() {
#ifdef SHADOW_PASS
    return;
#elif defined(LOW_DETAIL)
    vec3 n = normalize(v_normal);
    float rough;
    vec3 col = ground_low(rough);
    col *= mix(1.0, 0.55, v_ground_d.x);
    col = mix(col, col * vec3(0.55, 0.8, 0.85), v_ground_d.y);
    vec3 lit = tf_light_vertex_omni(tf_to_linear(col), n, v_world, rough, 0.0, tf_shadow_vertex(v_world));
    frag_color = vec4(tf_fog(lit, v_world), 1.0);
#else
    vec2 wxz = v_world.xz;
    // Detail at three scales so no tiling shows from a player's height or from above.
    float n1 = texture(noise_tex, wxz * 0.045).r;
    float n2 = texture(noise_tex, wxz * 0.21 + vec2(0.37, 0.11)).r;
    float n3 = texture(noise_tex, wxz * 0.9 + vec2(0.71, 0.53)).r;
    float detail = n1 * 0.5 + n2 * 0.35 + n3 * 0.15;
    // A fine grain for the ground right under the player's feet (none below high: at a reduced
    // render scale it would only shimmer).
    float n4 = texture(noise_tex, wxz * 3.7 + vec2(0.19, 0.83)).r;
    float grain = 0.86 + 0.28 * n4;

    vec3 n = normalize(v_normal);
    float h = v_world.y;
    vec3 col;
    float rough = 0.95;

    if (!dig_layers) {
        col = mix(SEA_FLOOR * 0.8, SEA_FLOOR, detail);
    } else {
        float swamp = clamp(v_uv2.x, 0.0, 1.0);
        float high = clamp(v_uv2.y, 0.0, 1.0);
        float meadow = clamp(v_custom.x, 0.0, 1.0);
        float dug = v_color.r * 8.0;
        float filled = v_color.g * 4.0;

        // Beach to inland: sand up to about 1.9 m with a ragged edge.
        float edge = 1.75 + (n1 - 0.5) * 0.6;
        float inland = smoothstep(edge - 0.2, edge + 0.25, h);
        vec3 green = mix(FOREST * (0.8 + 0.3 * n2 + 0.15 * n3), mix(GRASS, MEADOW, n2) * (0.82 + 0.36 * n3),
                         smoothstep(0.2, 0.6, meadow));
        vec3 sand = mix(SAND * (0.92 + 0.12 * n3), WET_SAND, smoothstep(sea_level + 0.5, sea_level, h));
        col = mix(sand * mix(1.0, grain, 0.5), green * grain, inland);

        // Swamp: dark mud and moss with glossy puddles of standing water.
        if (HAS_SWAMP) {
            float sw = smoothstep(0.3, 0.6, swamp);
            vec3 swamp_col = mix(SWAMP_MUD * (0.8 + 0.4 * n3), SWAMP_MOSS * (0.85 + 0.3 * n3),
                                 smoothstep(0.45, 0.7, n1 * 0.5 + n2 * 0.5));
            float puddle = smoothstep(0.4, 0.33, n2) * sw;
            swamp_col = mix(swamp_col, PUDDLE, puddle);
            col = mix(col, swamp_col, sw);
            rough = mix(mix(rough, 0.7, sw), 0.12, puddle);
        }

        // Highland and steep ground: bare rock with dark seams.
        float steep = 1.0 - smoothstep(0.62, 0.8, n.y);
        float rock = max(smoothstep(0.35, 0.65, high + (n2 - 0.5) * 0.3), steep * inland);
        vec3 rock_col = mix(ROCK_DARK, ROCK, smoothstep(0.3, 0.7, detail)) * (0.8 + 0.4 * n3);
        rock_col *= mix(0.7, 1.0, smoothstep(0.25, 0.45, n2));  // dark seams
        col = mix(col, rock_col, rock);

        // Worn ground around the camp.
        float camp_d = length(wxz - camp_pos.xz);
        col = mix(col, TRODDEN * (0.9 + 0.2 * n3), (1.0 - smoothstep(2.5, 5.5 + n1 * 2.0, camp_d)) * 0.55 * inland);

        // Dug holes: loose sand, darker with depth, stone from 1.75 m down.
        if (HAS_DUG) {
            float dug_k = smoothstep(0.03, 0.25, dug);
            vec3 hole = mix(DUG, DUG * 0.65, smoothstep(0.3, 1.6, dug));
            hole = mix(hole, DUG_STONE * (0.85 + 0.3 * n3), smoothstep(1.6, 1.85, dug));
            col = mix(col, hole, dug_k);
            // Filled ground: fresh brown earth.
            col = mix(col, FILLED * (0.85 + 0.3 * n2), smoothstep(0.03, 0.2, filled));
        }
    }

    // Under water the ground darkens and turns blue-green with depth.
    float under = sea_level - h;
    col *= mix(1.0, 0.55, smoothstep(0.0, 4.0, under));
    col = mix(col, col * vec3(0.55, 0.8, 0.85), smoothstep(0.0, 1.5, under));

    vec3 albedo = tf_to_linear(col);
    float shadow = tf_shadow(v_world, n);
    vec3 lit = tf_light(albedo, n, v_world, rough, 0.0, shadow);
    frag_color = vec4(tf_fog(lit, v_world), 1.0);
#endif
}
