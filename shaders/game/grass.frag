in vec3 v_world;
in vec3 v_amb;
in vec3 v_sun;
#ifndef LOW_DETAIL
in float v_fog;
#endif

#ifndef SHADOW_PASS
out vec4 frag_color;
#endif

// One tap of the sun's shadow map (blades are too thin for a soft edge to show).
float blade_shadow(vec3 p) {
    int count = int(u_shadow_info.x);
    if (u_sun_color.w < 0.5 || count < 1) return 1.0;
    float d = length(p - u_camera_pos.xyz);
    int c = 0;
    for (int i = 0; i < 4; ++i)
        if (i < count && d > u_shadow_split[i]) c = i + 1;
    if (c >= count) return 1.0;
    vec4 s = u_shadow_mat[c] * vec4(p + vec3(0.0, u_shadow_texel[c] * 2.0, 0.0), 1.0);
    vec3 uvz = s.xyz / s.w;
    return texture(u_shadow_map, vec3(uvz.xy, uvz.z - u_shadow_info.w * 0.0005));
}

#ifdef LOW_DETAIL
void main() {
#ifndef SHADOW_PASS
    frag_color = vec4(v_amb + v_sun * blade_shadow(v_world), 1.0);
#endif
}
#else
void main() {
#ifndef SHADOW_PASS
    vec3 lit = v_amb + v_sun * blade_shadow(v_world);
    vec3 fc = mix(u_fog_color.rgb, u_sky_horizon.rgb, u_fog_params.y);
    frag_color = vec4(mix(lit, fc, v_fog), 1.0);
#endif
}
#endif
