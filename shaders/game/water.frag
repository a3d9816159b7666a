in vec3 v_world;
in vec3 v_normal;

#ifndef SHADOW_PASS
out vec4 frag_color;
#endif

uniform sampler2D normal_a;   // seamless normal maps, scrolled against each other
uniform sampler2D normal_b;
uniform sampler2D foam_tex;   // the island's grey detail texture
uniform bool use_shore;
uniform sampler2D shore_tex;  // grey (ground - shore_off + 8) / 10 over the island square
uniform float shore_off;      // sea level the shore texture was made for
uniform float map_half;       // half the island square, metres
uniform float storm;          // 0 calm ... 1 full storm

const vec3 DEEP = vec3(0.02, 0.10, 0.20);
const vec3 MID = vec3(0.04, 0.28, 0.38);
const vec3 SHALLOW = vec3(0.16, 0.58, 0.56);
const vec3 STORM_SEA = vec3(0.05, 0.09, 0.11);

void main() {
#ifdef SHADOW_PASS
    return;
#else
    float t = tf_time();
    vec2 p = v_world.xz;
    float s = clamp(storm, 0.0, 1.0);

    // Water depth over the ground from the shore texture (deep sea outside the island square).
    float depth = 30.0;
    if (use_shore) {
        vec2 uv = (p + vec2(map_half)) / (2.0 * map_half);
        if (uv.x >= 0.0 && uv.x <= 1.0 && uv.y >= 0.0 && uv.y <= 1.0) {
            float g = texture(shore_tex, uv).r;
            float ground = g * 10.0 - 8.0 + shore_off;
            depth = v_world.y - ground;
        }
    }

    // Ripples: two scrolling normal maps on top of the swell.
    vec3 na = texture(normal_a, p * 0.035 + vec2(t * 0.012, t * 0.007)).xyz * 2.0 - 1.0;
    vec3 nb = texture(normal_b, p * 0.06 - vec2(t * 0.009, -t * 0.013)).xyz * 2.0 - 1.0;
    vec2 ripple = (na.xy + nb.xy) * (0.55 + 0.6 * s);
    vec3 n = normalize(v_normal + vec3(ripple.x, 0.0, ripple.y) * 0.5);

    vec3 v = normalize(u_camera_pos.xyz - v_world);
#ifdef LOW_DETAIL
    float fr = 1.0 - max(dot(n, v), 0.0), fr2 = fr * fr;
    float fresnel = 0.04 + 0.96 * fr2 * fr2 * fr;
#else
    float fresnel = 0.04 + 0.96 * pow(1.0 - max(dot(n, v), 0.0), 5.0);
#endif

    // Colour by depth: turquoise over sand, blue further out, grey-green in a storm.
    vec3 body = mix(SHALLOW, MID, smoothstep(0.2, 3.0, depth));
    body = mix(body, DEEP, smoothstep(2.5, 7.5, depth));
    body = mix(body, STORM_SEA, s * 0.8);
    vec3 albedo = tf_to_linear(body);
#ifdef LOW_DETAIL
    float shadow = tf_shadow_vertex(v_world);
#else
    float shadow = tf_shadow(v_world, n);
#endif
    vec3 col = tf_light(albedo, n, v_world, 0.08, 0.0, shadow);
    vec3 refl = tf_sky(reflect(-v, n));
    col = mix(col, refl, fresnel * 0.75);

    // Foam: a broken band along the shore, crests in a storm.
    float f = texture(foam_tex, p * 0.18 + vec2(t * 0.02, 0.0)).r;
#ifdef LOW_DETAIL
    float f2 = f;  // one fetch: the band still breaks up with f alone
#else
    float f2 = texture(foam_tex, p * 0.07 - vec2(0.0, t * 0.015)).r;
#endif
    float band = 1.0 - smoothstep(0.0, 0.55 + 0.25 * sin(t * 1.1 + p.x * 0.3 + p.y * 0.2), depth);
    band *= step(-0.05, depth);
    float foam = band * smoothstep(0.35, 0.65, f * 0.6 + f2 * 0.6);
    foam = max(foam, s * smoothstep(0.72, 0.9, f * f2 * 1.8 + ripple.x * 0.2));
    col = mix(col, tf_to_linear(vec3(0.92, 0.96, 0.97)) * (tf_ambient(vec3(0.0, 1.0, 0.0)) + u_sun_color.rgb * 0.6), clamp(foam, 0.0, 1.0) * 0.85);

    col = tf_fog(col, v_world);
    // Clear in the shallows so the sand shows, opaque further out.
    float alpha = mix(0.45, 0.93, smoothstep(0.0, 2.5, depth));
    alpha = max(alpha, foam * 0.9);
    alpha = mix(alpha, 1.0, fresnel * 0.5);
    frag_color = vec4(col, clamp(alpha, 0.0, 1.0));
#endif
}
