#pragma once
#include <memory>

#include "engine/core/color.h"

namespace eng {

// A sky of three colour bands and a sun disc; colours are display (sRGB) values.
struct ProceduralSky {
    Color sky_top_color{0.385f, 0.454f, 0.55f};
    Color sky_horizon_color{0.646f, 0.656f, 0.67f};
    float sky_curve = 0.15f;
    float sky_energy = 1.0f;
    Color ground_bottom_color{0.2f, 0.169f, 0.133f};
    Color ground_horizon_color{0.646f, 0.656f, 0.67f};
    float ground_curve = 0.02f;
    float sun_angle_max = 30.0f;  // degrees: the disc's glow fades out at this angle
    float sun_curve = 0.15f;
};

enum class Background { COLOR, SKY };
enum class AmbientSource { COLOR, SKY };
enum class ToneMapper { LINEAR, FILMIC };

// Everything about the world's look that is not a node: background, ambient light, fog, glow,
// ambient occlusion, tone mapping and colour adjustment.
struct Environment {
    static std::shared_ptr<Environment> create() { return std::make_shared<Environment>(); }

    Background background = Background::SKY;
    Color background_color{0, 0, 0, 1};
    ProceduralSky sky;

    AmbientSource ambient_source = AmbientSource::SKY;
    Color ambient_light_color{1, 1, 1, 1};
    float ambient_light_energy = 1.0f;
    float ambient_light_sky_contribution = 1.0f;  // with the sky source: sky share against the colour

    ToneMapper tonemap_mode = ToneMapper::FILMIC;
    float tonemap_exposure = 1.0f;
    float tonemap_white = 1.0f;

    bool glow_enabled = false;
    float glow_intensity = 0.8f;
    float glow_bloom = 0.0f;
    float glow_hdr_threshold = 1.0f;

    bool ssao_enabled = false;
    float ssao_radius = 1.0f;
    float ssao_intensity = 2.0f;

    bool fog_enabled = false;
    Color fog_light_color{0.518f, 0.553f, 0.608f};
    float fog_density = 0.01f;
    float fog_aerial_perspective = 0.0f;
    float fog_sky_affect = 1.0f;

    bool adjustment_enabled = false;
    float adjustment_brightness = 1.0f;
    float adjustment_contrast = 1.0f;
    float adjustment_saturation = 1.0f;

    // Edges shaded toward a colour as the picture is put on the window, in the window's own pixels and
    // in the same pass: a blend of `color` (display values) by amount × smoothstep(inner, outer, d), at
    // most max_alpha, where d is the distance from the picture's centre in its heights with the across
    // offset weighted by x_scale (both in the picture's 0..1 coordinates). Exactly what a full-window
    // rectangle of that blend over the picture gives, without the blended pass. Off at amount 0.
    struct Vignette {
        float amount = 0.0f;
        Color color{0.0f, 0.0f, 0.0f, 1.0f};
        float inner = 0.35f, outer = 0.95f;
        float x_scale = 1.0f;
        float max_alpha = 1.0f;
    };
    Vignette vignette;
};

using EnvironmentRef = std::shared_ptr<Environment>;

}  // namespace eng
