in vec3 v_dir;
#ifdef LOW_DETAIL
in vec3 v_sky;  // the gradient with the fog over it
#endif
out vec4 frag_color;

uniform vec3 u_background;  // linear; used when u_use_sky is 0
uniform int u_use_sky;

void main() {
    vec3 dir = normalize(v_dir);
    if (u_use_sky == 0) {
        frag_color = vec4(u_background, 1.0);
        return;
    }
#ifdef LOW_DETAIL
    // The same sun on the interpolated gradient; its angle from the chord (within 0.1 % to 30°).
    float fog = u_fog_params.x > 0.5 ? clamp(u_fog_params.z, 0.0, 1.0) : 0.0;
    vec3 col = v_sky;
    if (u_sun_dir.w > 0.5) {
        float chord = length(dir - u_sun_dir.xyz);
        float ang = chord * (1.0 + chord * chord * (1.0 / 24.0));
        float disc = 0.02;
        float max_ang = max(u_ground_bottom.w, disc + 1e-3);
        float k = clamp(1.0 - (ang - disc) / (max_ang - disc), 0.0, 1.0);
        vec3 glow = u_sun_color.rgb * pow(k, 1.0 / max(u_ground_horizon.w, 0.01)) * 0.35 * k;
        col = ang < disc ? mix(u_sun_color.rgb * 4.0, u_fog_color.rgb, fog) : col + glow * (1.0 - fog);
    }
    frag_color = vec4(col, 1.0);
#else
    vec3 col = tf_sky(dir);
    if (u_sun_dir.w > 0.5) {
        // The sun disc, with a glow out to the sun angle.
        float ang = acos(clamp(dot(dir, u_sun_dir.xyz), -1.0, 1.0));
        float disc = 0.02;
        float max_ang = max(u_ground_bottom.w, disc + 1e-3);
        if (ang < disc)
            col = mix(col, u_sun_color.rgb * 4.0, 1.0);
        else if (ang < max_ang) {
            float k = 1.0 - (ang - disc) / (max_ang - disc);
            col += u_sun_color.rgb * pow(k, 1.0 / max(u_ground_horizon.w, 0.01)) * 0.35 * k;
        }
    }
    if (u_fog_params.x > 0.5) col = mix(col, u_fog_color.rgb, clamp(u_fog_params.z, 0.0, 1.0));
    frag_color = vec4(col, 1.0);
#endif
}
