// Shared by the post passes, after their switches.
#ifdef VIGNETTE
uniform vec4 u_vignette;        // amount, inner, outer, across weight
uniform vec4 u_vignette_color;  // display rgb; a: the most it covers

// The edges' shade at `uv` of the window's picture, as a blended full-window rectangle would put it.
vec3 vignette(vec3 c, vec2 uv) {
    float d = length(vec2(u_vignette.w * (uv.x - 0.5), uv.y - 0.5));
    float a = clamp(smoothstep(u_vignette.y, u_vignette.z, d) * u_vignette.x, 0.0, u_vignette_color.a);
    return mix(c, u_vignette_color.rgb, a);
}
#endif
