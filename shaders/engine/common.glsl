// Shared by every scene shader (standard, sky and the game's): the renderer puts
// "#version 330 core", VERTEX or FRAGMENT (and SHADOW_PASS for the depth variant) before it.
//
// Vertex inputs: a_position 0, a_normal 1, a_uv 2, a_uv2 3, a_color 4, a_custom 5;
// per instance: i_row0..2 (rows of a 3x4 transform) 8..10, i_color 11.
// Per draw: u_model (applied on top of the instance transform).
// Colours in the block are linear; the frame is linear HDR until tone mapping.
//
// A game shader is <name>.vert + <name>.frag in this folder; the renderer compiles it at start-up
// and a ShaderMaterial("<name>") sets its uniforms by name. Helpers:
//   vertex:   tf_model()                       model matrix of this vertex (draw × instance)
//             tf_model_point(p), tf_model_basis()   its product with a point, its 3 × 3 part (cheaper)
//   both:     tf_time(), tf_to_linear(srgb)    seconds; display colour to linear
//   fragment: tf_light(albedo, n, p, rough, metal, shadow)   sun, omni lights and ambient
//             tf_shadow(p, n)  tf_ambient(n)  tf_sky(dir)  tf_fog(colour, p)
// Write linear colour to an `out vec4`. The shadow variant (SHADOW_PASS defined) reuses the
// vertex stage with an empty fragment stage; render-target textures hold their rows bottom first.

#define MAX_OMNI 32

layout(std140) uniform Scene {
    mat4 u_view;
    mat4 u_proj;
    mat4 u_view_proj;
    mat4 u_inv_view;
    mat4 u_inv_proj;
    mat4 u_inv_view_proj;
    vec4 u_camera_pos;      // xyz; w: time in seconds
    vec4 u_viewport;        // width, height, 1/width, 1/height
    vec4 u_sun_dir;         // xyz toward the sun; w: 1 when it shines
    vec4 u_sun_color;       // colour × energy; w: 1 with shadows
    mat4 u_shadow_mat[4];   // world to atlas uv + depth, per cascade
    vec4 u_shadow_split;    // far distance of each cascade
    vec4 u_shadow_info;     // cascades, texel width in the atlas, blur, bias
    vec4 u_shadow_texel;    // world size of a shadow texel, per cascade
    vec4 u_sky_top;         // × sky energy; w: sky curve
    vec4 u_sky_horizon;     // w: ground curve
    vec4 u_ground_bottom;   // w: sun disc angle (radians)
    vec4 u_ground_horizon;  // w: sun curve
    vec4 u_ambient;         // colour × energy; w: sky contribution
    vec4 u_ambient_params;  // x: ambient energy; y: 1 when the ambient comes from the sky
    vec4 u_fog_color;       // w: density
    vec4 u_fog_params;      // x: on, y: aerial perspective, z: sky affect
    vec4 u_omni_pos[MAX_OMNI];    // xyz; w: range
    vec4 u_omni_color[MAX_OMNI];  // colour × energy; w: attenuation
    ivec4 u_counts;         // x: omni lights; y: shadow taps per side
};

uniform mat4 u_model;
// Omni lights reaching this draw: indices into the block's lights, or a count of -1 for all.
uniform int u_draw_light_count;
uniform ivec4 u_draw_lights[2];
// The omni lights reaching this draw, and the block's index of the j-th. Loops over them test at
// the bottom, inside an `if`: a software rasteriser runs one more, fully masked, pass of a loop
// whose test is at the top (its `if` is only a mask and skips nothing).
int tf_draw_lights() { return u_draw_light_count < 0 ? u_counts.x : u_draw_light_count; }
int tf_draw_light(int j) { return u_draw_light_count < 0 ? j : u_draw_lights[j >> 2][j & 3]; }

#ifdef LOW_DETAIL
// A cubic within 0.004 of the 2.2 curve over 0..1 (darks a shade lighter): one pow per channel per pixel
// (or vertex) is a good share of a cheap shader's cost on a software rasteriser.
vec3 tf_to_linear(vec3 c) {
    c = max(c, vec3(0.0));
    return c * c * (0.75 + 0.25 * c);
}
#else
vec3 tf_to_linear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
#endif
float tf_time() { return u_camera_pos.w; }

#ifdef VERTEX
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec2 a_uv2;
layout(location = 4) in vec4 a_color;
layout(location = 5) in vec4 a_custom;
layout(location = 8) in vec4 i_row0;
layout(location = 9) in vec4 i_row1;
layout(location = 10) in vec4 i_row2;
layout(location = 11) in vec4 i_color;

// The model matrix of this vertex: the draw's transform times the instance's.
mat4 tf_model() { return u_model * transpose(mat4(i_row0, i_row1, i_row2, vec4(0.0, 0.0, 0.0, 1.0))); }
// A point through the instance, then the draw: what tf_model() * p gives, without the matrix product.
vec3 tf_model_point(vec3 p) {
    vec4 q = vec4(p, 1.0);
    return (u_model * vec4(dot(i_row0, q), dot(i_row1, q), dot(i_row2, q), 1.0)).xyz;
}
// The 3 × 3 part of tf_model().
mat3 tf_model_basis() { return mat3(u_model) * transpose(mat3(i_row0.xyz, i_row1.xyz, i_row2.xyz)); }
#endif

// The sky's colour along a direction (no sun disc).
// One pow for either half: a software rasteriser would work out both sides of a branch.
vec3 tf_sky(vec3 dir) {
    float y = clamp(dir.y, -1.0, 1.0);
    bool up = y >= 0.0;
    float k = 1.0 - pow(1.0 - abs(y), 1.0 / max(up ? u_sky_top.w : u_sky_horizon.w, 0.001));
    return up ? mix(u_sky_horizon.rgb, u_sky_top.rgb, clamp(k, 0.0, 1.0))
              : mix(u_ground_horizon.rgb, u_ground_bottom.rgb, clamp(k, 0.0, 1.0));
}

// Ambient light reaching a surface facing n.
vec3 tf_ambient(vec3 n) {
    if (u_ambient_params.y < 0.5) return u_ambient.rgb;
    // Sky light: a blend of the sky above and the ground below along the normal.
    vec3 up = mix(u_sky_horizon.rgb, u_sky_top.rgb, 0.6);
    vec3 down = mix(u_ground_horizon.rgb, u_ground_bottom.rgb, 0.5);
    vec3 sky = mix(down, up, clamp(n.y * 0.5 + 0.5, 0.0, 1.0)) * u_ambient_params.x;
    return mix(u_ambient.rgb, sky, u_ambient.w);
}

// One omni light's falloff at p, and the direction toward it.
float tf_omni_falloff(int i, vec3 p, out vec3 l) {
    vec3 lv = u_omni_pos[i].xyz - p;
    float range = u_omni_pos[i].w;
    float d2 = dot(lv, lv);
    l = vec3(0.0);
    if (d2 >= range * range) return 0.0;
    float dist = sqrt(d2);
    l = lv / max(dist, 1e-4);
    float k = 1.0 - dist / range;
    return pow(k, max(u_omni_color[i].w, 0.01)) * k;
}

// The omni lights' diffuse light on a surface at p facing n (before its albedo).
vec3 tf_omni_diffuse(vec3 p, vec3 n) {
    vec3 sum = vec3(0.0);
    int lights = tf_draw_lights();
    if (lights > 0) {
        int j = 0;
        do {
            int i = tf_draw_light(j);
            vec3 l;
            float att = tf_omni_falloff(i, p, l);
            sum += u_omni_color[i].rgb * att * max(dot(n, l), 0.0);
        } while (++j < lights);
    }
    return sum;
}

// Fog colour and amount toward a point: the sky behind it tints the fog with aerial perspective.
vec4 tf_fog_at(vec3 p) {
    if (u_fog_params.x < 0.5) return vec4(0.0);
    vec3 d = p - u_camera_pos.xyz;
    float dist = length(d);
    float f = 1.0 - exp(-u_fog_color.w * dist);
    vec3 fc = mix(u_fog_color.rgb, tf_sky(d / max(dist, 1e-4)), u_fog_params.y);
    return vec4(fc, clamp(f, 0.0, 1.0));
}

#ifdef LOW_DETAIL
// The cheaper path: fog is worked out per vertex and interpolated (a vertex stage calls
// tf_vertex_fog); on finely divided meshes the omni lights' diffuse share too (tf_vertex_omni, read
// by tf_light_vertex_omni); and the shadow map position in the first two cascades (tf_vertex_shadow,
// read by tf_shadow_vertex: the lower levels draw at most two).
#ifdef VERTEX
out vec3 v_tf_omni;
out vec4 v_tf_fog;
out vec3 v_tf_shadow0;
out vec3 v_tf_shadow1;
// The cascades are orthographic: their positions interpolate exactly, pushed along the normal by a
// few texels of each cascade against acne.
void tf_vertex_shadow(vec3 p, vec3 n) {
#if !defined(SHADOW_PASS) && !defined(TF_UNSHADOWED)
    float push = u_shadow_info.w * 0.1;
    v_tf_shadow0 = (u_shadow_mat[0] * vec4(p + n * (u_shadow_texel[0] * 1.5 + push), 1.0)).xyz;
    v_tf_shadow1 = (u_shadow_mat[1] * vec4(p + n * (u_shadow_texel[1] * 1.5 + push), 1.0)).xyz;
#endif
}
void tf_vertex_fog(vec3 p) {
#ifndef SHADOW_PASS
    v_tf_fog = tf_fog_at(p);
#endif
}
void tf_vertex_omni(vec3 p, vec3 n) {
#ifndef SHADOW_PASS
    v_tf_omni = tf_omni_diffuse(p, n);
#endif
}
#else
in vec3 v_tf_omni;
in vec4 v_tf_fog;
in vec3 v_tf_shadow0;
in vec3 v_tf_shadow1;
#endif
#endif

#ifdef FRAGMENT
uniform sampler2DShadow u_shadow_map;

// TF_UNSHADOWED: the renderer's variant for what the shadows cannot reach, lit without a lookup.
float tf_shadow(vec3 p, vec3 n) {
#ifdef TF_UNSHADOWED
    return 1.0;
#else
    int count = int(u_shadow_info.x);
    if (u_sun_color.w < 0.5 || count < 1) return 1.0;
    float d = length(p - u_camera_pos.xyz);
    int c = 0;
    for (int i = 0; i < 4; ++i)
        if (i < count && d > u_shadow_split[i]) c = i + 1;
    if (c >= count) return 1.0;
    // Push along the normal by a few texels of this cascade against acne.
    float texel_world = u_shadow_texel[c];
    vec3 q = p + n * (texel_world * 1.5 + u_shadow_info.w * 0.1);
    vec4 s = u_shadow_mat[c] * vec4(q, 1.0);
    vec3 uvz = s.xyz / s.w;
    // Two cascades share an atlas of half the height: its texels are twice as tall in uv.
    vec2 texel = vec2(u_shadow_info.y, u_shadow_info.y * (count == 2 ? 2.0 : 1.0));
    float r = max(u_shadow_info.z, 0.5);
    float sum = 0.0;
    // k × k taps centred on the point (each tap is itself a bilinear 2 × 2 compare).
    int k = clamp(u_counts.y, 1, 3);
    float o = 0.5 * float(k - 1);
    for (int y = 0; y < k; ++y)
        for (int x = 0; x < k; ++x)
            sum += texture(u_shadow_map, vec3(uvz.xy + (vec2(x, y) - o) * texel * r, uvz.z - u_shadow_info.w * 0.0005));
    float lit = sum / float(k * k);
    // Fade out near the end of the last cascade.
    float fade = smoothstep(u_shadow_split[count - 1] * 0.9, u_shadow_split[count - 1], d);
    return mix(lit, 1.0, fade);
#endif
}

#ifdef LOW_DETAIL
// tf_shadow from the positions of tf_vertex_shadow: a pick of cascade and one compare a pixel.
float tf_shadow_vertex(vec3 p) {
#ifdef TF_UNSHADOWED
    return 1.0;
#else
    int count = int(u_shadow_info.x);
    float d = length(p - u_camera_pos.xyz);
    bool far = d > u_shadow_split[0];
    vec3 uvz = far ? v_tf_shadow1 : v_tf_shadow0;
    float lit = texture(u_shadow_map, vec3(uvz.xy, uvz.z - u_shadow_info.w * 0.0005));
    float last = u_shadow_split[clamp(count - 1, 0, 1)];
    float fade = smoothstep(last * 0.9, last, d);
    bool off = u_sun_color.w < 0.5 || count < 1 || (far && count < 2);
    return off ? 1.0 : mix(lit, 1.0, fade);
#endif
}
#endif

// Ambient and sun on a surface. `shadow` 1 means fully lit.
vec3 tf_light_sun(vec3 albedo, vec3 n, vec3 v, float shininess, float spec_k, float metallic, float shadow) {
    vec3 col = tf_ambient(n) * albedo;
    if (u_sun_dir.w > 0.5) {
        vec3 l = u_sun_dir.xyz;
        float ndl = max(dot(n, l), 0.0);
#ifdef LOW_DETAIL
        vec3 lit = albedo * (1.0 - metallic) * ndl;
        // A rough dielectric's highlight is under 2 % of the sun: not worth a pow a pixel here.
        if (spec_k > 0.02) {
            vec3 h = normalize(l + v);
            float spec = pow(max(dot(n, h), 0.0), shininess) * spec_k;
            lit += vec3(spec) * ndl * mix(vec3(1.0), albedo, metallic);
        }
        col += lit * u_sun_color.rgb * shadow;
#else
        vec3 h = normalize(l + v);
        float spec = pow(max(dot(n, h), 0.0), shininess) * spec_k;
        col += (albedo * (1.0 - metallic) * ndl + vec3(spec) * ndl * mix(vec3(1.0), albedo, metallic)) * u_sun_color.rgb * shadow;
#endif
    }
    return col;
}

// Lit colour of a surface: sun, omni lights and ambient. `shadow` 1 means fully lit.
vec3 tf_light(vec3 albedo, vec3 n, vec3 p, float roughness, float metallic, float shadow) {
    vec3 v = normalize(u_camera_pos.xyz - p);
    float shininess = mix(256.0, 4.0, clamp(roughness, 0.0, 1.0));
    float spec_k = mix(0.04, 1.0, metallic) * (1.0 - roughness * 0.85);
    vec3 diffuse_col = albedo * (1.0 - metallic);
    vec3 col = tf_light_sun(albedo, n, v, shininess, spec_k, metallic, shadow);
    int lights = tf_draw_lights();
    if (lights > 0) {
        int j = 0;
        do {
            int i = tf_draw_light(j);
            vec3 l;
            float att = tf_omni_falloff(i, p, l);
            if (att <= 0.0) continue;
            float ndl = max(dot(n, l), 0.0);
            vec3 h = normalize(l + v);
            float spec = pow(max(dot(n, h), 0.0), shininess) * spec_k;
            col += (diffuse_col + vec3(spec)) * ndl * u_omni_color[i].rgb * att;
        } while (++j < lights);
    }
    return col;
}

#ifdef LOW_DETAIL
// tf_light without highlights, for a rough dielectric (whose highlight is under 2 % of the light).
vec3 tf_light_matte(vec3 albedo, vec3 n, vec3 p, float metallic, float shadow) {
    vec3 col = tf_ambient(n) * albedo;
    albedo *= 1.0 - metallic;
    if (u_sun_dir.w > 0.5) col += albedo * max(dot(n, u_sun_dir.xyz), 0.0) * u_sun_color.rgb * shadow;
    return col + albedo * tf_omni_diffuse(p, n);
}

// tf_light with the omni lights' diffuse share from the vertex stage (no omni highlights).
vec3 tf_light_vertex_omni(vec3 albedo, vec3 n, vec3 p, float roughness, float metallic, float shadow) {
    vec3 v = normalize(u_camera_pos.xyz - p);
    float shininess = mix(256.0, 4.0, clamp(roughness, 0.0, 1.0));
    float spec_k = mix(0.04, 1.0, metallic) * (1.0 - roughness * 0.85);
    return tf_light_sun(albedo, n, v, shininess, spec_k, metallic, shadow) + albedo * (1.0 - metallic) * v_tf_omni;
}
#endif

// Depth fog toward the fog colour, tinted by the sky behind with aerial perspective.
vec3 tf_fog(vec3 col, vec3 p) {
#ifdef LOW_DETAIL
    return mix(col, v_tf_fog.rgb, v_tf_fog.a);
#else
    vec4 f = tf_fog_at(p);
    return mix(col, f.rgb, f.a);
#endif
}
#endif
