// Ambient occlusion from the depth buffer: samples in a hemisphere around each point.
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_depth;
uniform mat4 u_proj_m;
uniform mat4 u_inv_proj_m;
uniform float u_radius;
uniform float u_intensity;
uniform vec2 u_texel;

vec3 view_pos(vec2 uv) {
    float d = texture(u_depth, uv).r;
    vec4 p = u_inv_proj_m * vec4(uv * 2.0 - 1.0, d * 2.0 - 1.0, 1.0);
    return p.xyz / p.w;
}

float hash(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }

void main() {
    float d = texture(u_depth, v_uv).r;
    if (d >= 1.0) {
        frag_color = vec4(1.0);
        return;
    }
    vec3 p = view_pos(v_uv);
    vec3 px = view_pos(v_uv + vec2(u_texel.x, 0.0));
    vec3 py = view_pos(v_uv + vec2(0.0, u_texel.y));
    vec3 n = normalize(cross(px - p, py - p));
    if (dot(n, p) > 0.0) n = -n;
    float a = hash(gl_FragCoord.xy) * 6.2831853;
    vec3 r = normalize(vec3(cos(a), sin(a), 0.0));
    vec3 t = normalize(r - n * dot(r, n));
    vec3 b = cross(n, t);
    mat3 tbn = mat3(t, b, n);
    float occ = 0.0;
    const int N = 12;
    for (int i = 0; i < N; ++i) {
        float fi = float(i);
        float s = (fi + 0.5) / float(N);
        float ang = fi * 2.399963;
        float rr = sqrt(s);
        vec3 k = vec3(cos(ang) * rr, sin(ang) * rr, sqrt(max(1.0 - s, 0.0)));
        float scale = mix(0.15, 1.0, s * s);
        vec3 q = p + tbn * k * u_radius * scale;
        vec4 c = u_proj_m * vec4(q, 1.0);
        vec2 uv = c.xy / c.w * 0.5 + 0.5;
        if (uv.x < 0.0 || uv.y < 0.0 || uv.x > 1.0 || uv.y > 1.0) continue;
        float sd = view_pos(uv).z;
        float range = smoothstep(0.0, 1.0, u_radius / max(abs(p.z - sd), 1e-4));
        occ += (sd >= q.z + 0.02 ? 1.0 : 0.0) * range;
    }
    float ao = 1.0 - occ / float(N);
    frag_color = vec4(vec3(pow(clamp(ao, 0.0, 1.0), u_intensity)), 1.0);
}
