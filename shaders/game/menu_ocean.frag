// An evening sea under a glowing sky: the sun low on the left, a glitter path toward the viewer,
// swell from a seamless noise texture squeezed toward the horizon.
in vec2 v_screen;

#ifndef SHADOW_PASS
out vec4 frag_color;
#endif

uniform sampler2D noise_tex;
uniform float horizon;  // from the top, as a share of the height
uniform float aspect;   // width / height

const vec3 SKY_TOP = vec3(0.10, 0.11, 0.26);
const vec3 SKY_MID = vec3(0.52, 0.28, 0.36);
const vec3 SKY_LOW = vec3(1.00, 0.56, 0.30);
const vec3 SEA_FAR = vec3(0.36, 0.22, 0.28);
const vec3 SEA_NEAR = vec3(0.03, 0.06, 0.12);
const vec3 SUN = vec3(1.00, 0.86, 0.62);

float noise(vec2 uv) { return texture(noise_tex, uv).r; }

void main() {
#ifdef SHADOW_PASS
    return;
#else
    float t = tf_time();
    vec2 p = vec2(v_screen.x * aspect, 1.0 - v_screen.y);  // y from the top
    float hy = horizon;
    vec2 sun = vec2(0.30 * aspect, hy - 0.085);
    vec3 col;
    if (p.y < hy) {
        // Sky: indigo at the top through rose to orange at the horizon, a soft sun and thin clouds.
        float k = p.y / hy;
        col = mix(SKY_TOP, SKY_MID, smoothstep(0.0, 0.7, k));
        col = mix(col, SKY_LOW, smoothstep(0.55, 1.0, k));
        float d = length(p - sun);
        col += SUN * (exp(-d * 9.0) * 0.9 + exp(-d * 40.0) * 0.6);
        col = mix(col, vec3(1.15, 1.0, 0.85), smoothstep(0.034, 0.028, d));
        vec2 cuv = vec2(p.x * 0.35 + t * 0.004, p.y * 1.6);
        float cloud = smoothstep(0.55, 0.8, noise(cuv) * 0.7 + noise(cuv * 2.3 + 0.3) * 0.3);
        float band = smoothstep(0.15, 0.45, k) * (1.0 - smoothstep(0.8, 0.97, k));
        col = mix(col, mix(vec3(0.32, 0.16, 0.24), vec3(1.0, 0.62, 0.42), smoothstep(0.4, 1.0, k)), cloud * band * 0.55);
    } else {
        // Sea: depth squeezes the swell toward the horizon.
        float below = max(p.y - hy, 0.0005);
        float depth = 0.08 / below;
        vec2 uv = vec2((p.x - sun.x) * depth * 0.55, depth) * 0.08;
        float n1 = noise(uv + vec2(t * 0.012, t * 0.02));
        float n2 = noise(uv * 2.7 + vec2(-t * 0.018, t * 0.031));
        float wave = n1 * 0.6 + n2 * 0.4;
        float k = clamp(below / (1.0 - hy), 0.0, 1.0);
        col = mix(SEA_FAR, SEA_NEAR, pow(k, 0.45));
        // Sky reflected in the wave faces, brighter near the horizon.
        col += SKY_LOW * 0.18 * (1.0 - k) * smoothstep(0.35, 0.75, wave);
        // Glitter path under the sun.
        float across = abs(p.x - sun.x) / (0.04 + 0.5 * below);
        float path = exp(-across * across * 2.2);
        float sparkle = smoothstep(0.62, 0.86, wave + 0.15 * noise(uv * 7.0 + t * 0.05));
        col += SUN * path * (0.22 + 0.8 * sparkle) * (1.0 - 0.7 * k);
        // A bright seam where sea meets sky.
        col += SKY_LOW * 0.35 * exp(-below * 160.0);
    }
    // Gentle vignette.
    vec2 q = v_screen - 0.5;
    col *= 1.0 - 0.35 * dot(q, q);
    frag_color = vec4(tf_to_linear(col), 1.0);
#endif
}
