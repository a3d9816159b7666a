in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
#ifndef LOW_DETAIL
in vec4 v_color;
#endif
in vec4 v_inst;
in vec3 v_local;
in vec3 v_local_normal;

#ifndef SHADOW_PASS
out vec4 frag_color;
#endif

uniform vec4 u_albedo;         // linear rgb, alpha
uniform sampler2D u_albedo_tex;
uniform sampler2D u_normal_tex;
#ifdef TF_FIXED_FLAGS
#define FLAGS TF_FIXED_FLAGS  // the material's switches as constants: untaken paths compile away
#else
uniform int u_flags;
#define FLAGS u_flags
#endif
uniform float u_roughness;
uniform float u_metallic;
uniform vec3 u_emission;       // linear × energy
uniform vec2 u_rim;            // amount, tint
uniform float u_normal_scale;
uniform vec3 u_uv1_scale;
uniform vec3 u_uv1_offset;
uniform float u_triplanar_sharpness;
uniform float u_alpha_scissor;

// The F_* flags come from engine/render/gl/standard_flags.h, written in front of this file.

vec3 triplanar_weights(vec3 n) {
    vec3 w = pow(abs(n), vec3(u_triplanar_sharpness));
    return w / max(w.x + w.y + w.z, 1e-5);
}

vec4 sample_tex(sampler2D t) {
    if ((FLAGS & F_TRIPLANAR) != 0) {
        bool world = (FLAGS & F_WORLD_TRIPLANAR) != 0;
        vec3 p = (world ? v_world : v_local) * u_uv1_scale + u_uv1_offset;
        vec3 nn = world ? normalize(v_normal) : v_local_normal;
#ifdef LOW_DETAIL
        // One projection, along the axis the surface faces most: one fetch, picked before it.
        vec3 an = abs(nn);
        return texture(t, an.x >= an.y && an.x >= an.z ? p.zy : (an.y >= an.z ? p.xz : p.xy));
#else
        vec3 w = triplanar_weights(nn);
        return texture(t, p.zy) * w.x + texture(t, p.xz) * w.y + texture(t, p.xy) * w.z;
#endif
    }
    vec2 uv = v_uv;
    if ((FLAGS & F_FLIP_V) != 0) uv.y = 1.0 - uv.y;
    return texture(t, uv * u_uv1_scale.xy + u_uv1_offset.xy);
}

void main() {
    vec4 albedo = u_albedo * v_inst;  // linear already (with the vertex colour at the lower detail levels)
#ifndef LOW_DETAIL
    if ((FLAGS & F_VERTEX_COLOR) != 0) albedo *= vec4(tf_to_linear(v_color.rgb), v_color.a);
#endif
    if ((FLAGS & F_ALBEDO_TEX) != 0) {
        vec4 t = sample_tex(u_albedo_tex);
        albedo *= vec4(tf_to_linear(t.rgb), t.a);
    }
#ifdef ALPHA_SCISSOR
    // Only in its own variant: a shader that may discard loses the early depth test.
    if ((FLAGS & F_ALPHA_SCISSOR) != 0 && albedo.a < u_alpha_scissor) discard;
#endif
#ifdef SHADOW_PASS
    return;
#else
    vec3 n = normalize(v_normal);
    if ((FLAGS & F_DOUBLE_SIDED) != 0 && !gl_FrontFacing) n = -n;
#ifdef LOW_DETAIL
    // No normal map: its grain would not survive the reduced render scale.
    const bool normal_map = false;
#else
    bool normal_map = (FLAGS & F_NORMAL_MAP) != 0;
#endif
    if (normal_map) {
        vec3 tn = sample_tex(u_normal_tex).xyz * 2.0 - 1.0;
        tn.xy *= u_normal_scale;
        // Tangent frame from screen derivatives (no tangents in our meshes).
        vec3 dp1 = dFdx(v_world), dp2 = dFdy(v_world);
        vec2 duv1 = dFdx(v_uv), duv2 = dFdy(v_uv);
        if ((FLAGS & F_TRIPLANAR) != 0) {
            vec3 tp = (FLAGS & F_WORLD_TRIPLANAR) != 0 ? v_world : v_local;
            duv1 = dFdx(tp.xz);
            duv2 = dFdy(tp.xz);
        }
        vec3 t = dp1 * duv2.y - dp2 * duv1.y;
        vec3 b = dp2 * duv1.x - dp1 * duv2.x;
        float len = max(length(t), length(b));
        if (len > 1e-8) {
            mat3 tbn = mat3(normalize(t - n * dot(n, t)), normalize(b - n * dot(n, b)), n);
            n = normalize(tbn * normalize(tn));
        }
    }
    vec3 col;
    if ((FLAGS & F_UNSHADED) != 0) {
        col = albedo.rgb;
    } else {
#ifdef LOW_DETAIL
        float shadow = (FLAGS & F_RECEIVE_SHADOWS) != 0 ? tf_shadow_vertex(v_world) : 1.0;
#else
        float shadow = (FLAGS & F_RECEIVE_SHADOWS) != 0 ? tf_shadow(v_world, n) : 1.0;
#endif
#ifdef LOW_DETAIL
        if ((FLAGS & F_MATTE) != 0)
            col = tf_light_matte(albedo.rgb, n, v_world, u_metallic, shadow);
        else
#endif
            col = tf_light(albedo.rgb, n, v_world, u_roughness, u_metallic, shadow);
        if ((FLAGS & F_RIM) != 0) {
            vec3 v = normalize(u_camera_pos.xyz - v_world);
            float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0) * u_rim.x;
            col += mix(vec3(1.0), albedo.rgb, u_rim.y) * rim * tf_ambient(n);
        }
    }
    col += u_emission;
    if ((FLAGS & F_NO_FOG) == 0) col = tf_fog(col, v_world);
    float a = (FLAGS & F_ALPHA) != 0 ? albedo.a : 1.0;
    frag_color = vec4(col, a);
#endif
}
