// The far coast: vertex colours lit by the sun and the sky per vertex (its faces are flat), then
// faded toward the horizon's haze with distance. All the work is per vertex.
uniform vec3 haze_col;
out vec3 v_col;

void main() {
    mat4 m = tf_model();
    vec3 world = (m * vec4(a_position, 1.0)).xyz;
    gl_Position = u_view_proj * vec4(world, 1.0);
#ifndef SHADOW_PASS
    vec3 n = normalize(mat3(m) * a_normal);
    vec3 albedo = tf_to_linear(a_color.rgb);
    vec3 sun = u_sun_color.rgb * max(dot(n, u_sun_dir.xyz), 0.0) * u_sun_dir.w;
    vec3 lit = albedo * (tf_ambient(n) + sun);
    // Thick enough at 600 m to read as a distant coast, thin near the harbour.
    float dist = length(world - u_camera_pos.xyz);
    float k = clamp(1.0 - exp(-dist * 0.0016), 0.0, 0.82);
    v_col = mix(lit, tf_to_linear(haze_col), k);
#endif
}
