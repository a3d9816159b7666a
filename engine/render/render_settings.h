#pragma once
#include "engine/core/math.h"

namespace eng {

struct IRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const IRect&) const = default;
};

enum class Upscaling { BILINEAR, SHARPENED };

// Display and quality settings in one place; the game's Settings fills it and hands it to
// Renderer::set_settings (the window applies vsync, full screen and the frame cap).
struct RenderSettings {
    bool fxaa = true;
    int msaa = 1;  // samples of the 3D pass: 1, 2 or 4
    bool taa = false;
    float render_scale = 1.0f;
    Upscaling upscaling = Upscaling::BILINEAR;
    int shadows = 2;  // sun shadows: 0 off, 1 low, 2 high
    int shadow_map_size = 4096;  // directional shadow atlas, pixels per side
    int shadow_filter = 3;       // shadow taps per side when filtering an edge: 1, 2 or 3
    int material_detail = 2;     // below 2 the shaders take their cheaper paths (fewer fetches, no triplanar)
    bool ssao = true;
    bool glow = true;
    bool fog = true;
    bool vsync = true;
    int max_fps = 0;  // 0: no cap
    bool fullscreen = false;
    IVec2 resolution{0, 0};  // (0, 0): the window's size
    bool stretch = true;     // fixed resolution: fill the window (true) or keep the aspect

    // The game's anti-aliasing levels: 0 off, 1 FXAA, 2 MSAA 2×, 3 MSAA 4×, 4 TAA (clamped).
    void set_aa_level(int level) {
        level = level < 0 ? 0 : (level > 4 ? 4 : level);
        fxaa = level == 1;
        msaa = level == 2 ? 2 : (level == 3 ? 4 : 1);
        taa = level == 4;
    }
    // Below 0.99 the picture is upscaled with sharpening, else bilinear.
    void set_render_scale(float s) {
        render_scale = s < 0.25f ? 0.25f : (s > 2.0f ? 2.0f : s);
        upscaling = render_scale < 0.99f ? Upscaling::SHARPENED : Upscaling::BILINEAR;
    }
};

// Where the picture lands in a window of `window` pixels: a fixed resolution that keeps its aspect is
// centred between bars; otherwise the whole window. The 3D view and the interface both use it, so the
// interface never sits in a bar.
IRect view_rect_in(IVec2 window, IVec2 resolution, bool stretch);

}  // namespace eng
